#include "console/ui/db_conn_page.h"

#include <QComboBox>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

#include "common/tolmara_names.h"
#include "console/connection_test.h"
#include "console/console_texts.h"
#include "console/db_templates.h"

namespace tolmara::console::ui {

CDbConnPage::CDbConnPage(SettingsPages& values, const DialogUnits& units, PageHost& host,
                         ado::ObjectFactory& factory, std::string install_dir, QWidget* parent)
    : CPropertyPage(LayoutOf(Page::kDbConn), values, units, host, parent),
      factory_(factory),
      install_dir_(std::move(install_dir)) {
  connect(ControlAs<QComboBox>(control::kDbTemplate), &QComboBox::activated, this, [this] { OnTemplateChanged(); });
  connect(ControlAs<QPushButton>(control::kDbTest), &QPushButton::clicked, this, [this] { OnTestConnection(); });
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
  QProgressDialog busy(QString::fromUtf8(texts::kTestingConnection), QString(), 0, 0, window());
  busy.setObjectName(QStringLiteral("connectionTestBusy"));
  busy.setWindowModality(Qt::ApplicationModal);
  busy.setMinimumDuration(0);
  busy.setWindowTitle(QString::fromUtf8(texts::kCaptionTest));
  QFutureWatcher<TestMessage> watcher;
  connect(&watcher, &QFutureWatcher<TestMessage>::finished, &busy, &QProgressDialog::accept);
  ado::ObjectFactory* factory = &factory_;
  watcher.setFuture(QtConcurrent::run([tested, factory] { return RunConnectionTest(tested, *factory); }));
  while (!watcher.isFinished()) busy.exec();  // Escape must not end the wait early
  const TestMessage result = watcher.result();
  host().Boxes().Show(result.text, result.caption, Buttons::kOk);
}

}  // namespace tolmara::console::ui
