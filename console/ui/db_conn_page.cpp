#include "console/ui/db_conn_page.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <mutex>
#include <thread>

#include "common/tolmara_names.h"
#include "console/connection_test.h"
#include "console/console_texts.h"
#include "console/db_templates.h"
#include "console/ini_document.h"

namespace tolmara::console::ui {
namespace {

// How long past its login time-out a test may take before it counts as failed.
constexpr qint64 kGraceSeconds = 3;
constexpr int kWatchIntervalMs = 50;

// The result a test thread leaves for the window, if the window still waits for it.
struct PendingTest {
  std::mutex mutex;
  std::optional<TestMessage> result;
  bool Done() {
    const std::lock_guard<std::mutex> lock(mutex);
    return result.has_value();
  }
  std::optional<TestMessage> Take() {
    const std::lock_guard<std::mutex> lock(mutex);
    return std::move(result);
  }
};

}  // namespace

CDbConnPage::CDbConnPage(SettingsPages& values, const DialogUnits& units, PageHost& host,
                         ado::ObjectFactory& factory, std::string install_dir, QWidget* parent)
    : CPropertyPage(LayoutOf(Page::kDbConn), values, units, host, parent),
      factory_(factory),
      install_dir_(std::move(install_dir)) {
  connect(ControlAs<QComboBox>(control::kDbTemplate), &QComboBox::activated, this, [this] { OnTemplateChanged(); });
  connect(ControlAs<QPushButton>(control::kDbTest), &QPushButton::clicked, this, [this] { OnTestConnection(); });
  QLineEdit* connection = ControlAs<QLineEdit>(control::kDbConnectionString);
  connect(connection, &QLineEdit::textChanged, connection, [connection](const QString& text) {
    connection->setToolTip(text);
  });
  connection->installEventFilter(this);
}

// The tooltip is made when it is asked for: a text the page fills in quietly
// (at load, after Cancel) raises no change of its own.
bool CDbConnPage::eventFilter(QObject* watched, QEvent* event) {
  auto* connection = ControlAs<QLineEdit>(control::kDbConnectionString);
  if (watched == connection && event->type() == QEvent::ToolTip) connection->setToolTip(connection->text());
  if (watched == connection && event->type() == QEvent::MouseButtonDblClick) {
    EditConnectionStringWhole();
    return true;
  }
  return CPropertyPage::eventFilter(watched, event);
}

void CDbConnPage::EditConnectionStringWhole() {
  QLineEdit* connection = ControlAs<QLineEdit>(control::kDbConnectionString);
  QDialog editor(window());
  editor.setObjectName(QStringLiteral("connectionStringEditor"));
  editor.setWindowTitle(QString::fromUtf8(texts::kConnectionStringEditor));
  auto* text = new QPlainTextEdit(connection->text(), &editor);
  text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text->setWordWrapMode(QTextOption::WrapAnywhere);
  auto* buttons = new QDialogButtonBox(&editor);
  buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, &editor, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &editor, &QDialog::reject);
  auto* layout = new QVBoxLayout(&editor);
  layout->addWidget(text);
  layout->addWidget(buttons);
  editor.resize(connection->width() * 3, connection->height() * 8);
  if (editor.exec() != QDialog::Accepted) return;
  QString edited = text->toPlainText();
  edited.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  connection->setText(edited);  // the change handler follows, as for typing
}

void CDbConnPage::OnTemplateChanged() {
  OnSettingChanged();
  const auto chosen =
      LoadDbTemplate(install_dir_ + "/" + names::kTemplateFile, values().db_conn.cfg_template);
  if (!chosen) return;  // no template file: the fields stay, nothing is said
  // Each text change runs the change handler, so members and Apply follow.
  ControlAs<QLineEdit>(control::kDbProvider)->setText(QString::fromStdString(chosen->provider));
  ControlAs<QLineEdit>(control::kDbConnectionString)->setText(QString::fromStdString(chosen->connection_string));
}

void CDbConnPage::OnTestConnection() {
  const DbConnPageValues tested = values().db_conn;
  if (auto refusal = RefuseConnectionTest(tested)) {
    host().Boxes().Show(refusal->text, refusal->caption, Buttons::kOk);
    return;
  }
  // The test runs on a thread of its own that nobody waits for: a driver that
  // hangs past its time-out must not hold the window, nor the console's exit.
  auto pending = std::make_shared<PendingTest>();
  ado::ObjectFactory* factory = &factory_;
  std::thread([tested, factory, pending] {
    TestMessage result = RunConnectionTest(tested, *factory);
    const std::lock_guard<std::mutex> lock(pending->mutex);
    pending->result = std::move(result);
  }).detach();

  QProgressDialog busy(QString::fromUtf8(texts::kTestingConnection), QString(), 0, 0, window());
  busy.setObjectName(QStringLiteral("connectionTestBusy"));
  busy.setWindowModality(Qt::ApplicationModal);
  busy.setMinimumDuration(0);
  busy.setWindowTitle(QString::fromUtf8(texts::kCaptionTest));
  QElapsedTimer waited;
  waited.start();
  const qint64 give_up_ms = (static_cast<qint64>(LeadingUnsigned(tested.timeout_text)) + kGraceSeconds) * 1000;
  QTimer watch;
  connect(&watch, &QTimer::timeout, &busy, [&] {
    if (pending->Done() || waited.elapsed() >= give_up_ms) busy.accept();
  });
  watch.start(kWatchIntervalMs);
  while (!pending->Done() && waited.elapsed() < give_up_ms) busy.exec();  // Escape must not end the wait early

  std::optional<TestMessage> result = pending->Take();
  if (!result)  // past its time-out
    result = ConnectionTestFailure("无应答（已等待 " + std::to_string(give_up_ms / 1000) + " 秒）");
  host().Boxes().Show(result->text, result->caption, Buttons::kOk, result->icon);
}

}  // namespace tolmara::console::ui
