// The real sheet on Qt's offscreen platform: loading, editing, Apply, templates,
// the connection test, OK, hiding, the tray and the exit sequence.
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QTimer>
#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/secret_protection.h"
#include "common/tolmara_names.h"
#include "console/console_texts.h"
#include "console/today_log.h"
#include "console/ui/single_instance.h"
#include "console/ui/tests/console_fixture.h"
#include "platform/named_mutex.h"

namespace tolmara::console::ui {
namespace {

using testing::ReadFile;
using testing::WriteFile;
using namespace std::chrono_literals;

// A single quote, a double quote and a backslash, which quoting or escaping in the settings file
// could change on the way through ProtectSecret and back.
const std::string kSecret = "s3cret'\"\\";

// Every field differs from the staged defaults, so a field filled from the wrong key is caught.
// Class and IP are switched on, challenge and mobile off, and the port is the fixture's.
std::string DistinctSettings(int port) {
  return "[Radius]\nPort = " + std::to_string(port) + "\nShareSecret = " + ProtectSecret(kSecret) +
         "\nAuthMethod = chap\nGlobalReply = Enter the code\nEnableClass = 1\nEnableChallenge = 0\n"
         "EnableMobile = 0\nEnableIPAddr = 1\n\n[AdoCfg]\nProvider = SQLite3\n"
         "ConnectionString = Database=users.db;NoCreat=1\nConnectionTimeout = 7\nCfgTemplate = my\n\n"
         "[QueryPassSQL]\nUserField = uname\nPassField = pword\nTableName = accounts\nClassField = grp\n"
         "ReplyField = rep\nChallengeField = chal\nMobileField = phone\nIPAddrField = addr\nIPMaskField = mask\n";
}

// Converts texts:: constants and std::string fields through UTF-8.
QString Q(const char* text) { return QString::fromUtf8(text); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

void FocusOut(QWidget* widget) {
  // Sent straight to the widget, so the handling that runs when a field is left happens without
  // moving focus anywhere.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(widget, &out);
}

void Choose(QComboBox* combo, const QString& item) {
  const int index = combo->findText(item);
  // setCurrentIndex does not emit activated, because Qt emits that only for the user's choices;
  // emitting it by hand stands in for the operator. An item that is missing gives index -1.
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

std::vector<ShownMessage> Shown(const std::string& text, const std::string& caption, Buttons buttons = Buttons::kOk) {
  // The whole expected record of boxes: exactly one message, compared with everything that was
  // shown.
  return {{text, caption, buttons}};
}

// One failed connection test: its text with a reason under it, on a warning.
void ExpectFailureShown(TestConsole& console) {
  QCOMPARE(console.boxes().shown.size(), size_t(1));
  const ShownMessage& shown = console.boxes().shown[0];
  const QString head = Q(texts::kConnectionTestFailed) + QStringLiteral("\n\n");
  // The failure text, a blank line, and at least one more character, which is the reason.
  QVERIFY2(Q(shown.text).startsWith(head) && Q(shown.text).size() > head.size(), shown.text.c_str());
  QCOMPARE(Q(shown.caption), Q(texts::kCaptionTest));
  QVERIFY(shown.icon == Icon::kWarning);
}

// Holds a UDP port as another program would.
class PortHolder {
 public:
  // With sin_addr left at zero, the socket binds to every address on the port, so a start that
  // checks the port finds it taken.
  explicit PortHolder(int port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ~PortHolder() { ::close(fd_); }

 private:
  int fd_;
};

// A TCP server that takes connections and never says a word.
class SilentServer {
 public:
  // Binding to port 0 lets the kernel pick a free port, which getsockname then reads. After
  // listen, connections complete their handshake in the kernel, but nothing is ever accepted or
  // sent, so a driver's login waits.
  SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    ::listen(fd_, 4);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

}  // namespace

class SheetTest : public QObject {
  Q_OBJECT

 private slots:
  void loadingShowsTheFileOnEveryPage() {
    TestConsole console({.settings = DistinctSettings});
    QVERIFY(console.sheet().Initialize(true));
    const std::pair<Page, std::pair<int, const char*>> texts[] = {
        {Page::kRadius, {1010, ""}},  // the port, below
        {Page::kDbConn, {1011, "SQLite3"}},
        {Page::kDbConn, {1012, "Database=users.db;NoCreat=1"}},
        {Page::kDbConn, {1013, "7"}},
        {Page::kSQLQuery, {1000, "uname"}},
        {Page::kSQLQuery, {1001, "pword"}},
        {Page::kSQLQuery, {1002, "accounts"}},
        {Page::kRadiusClass, {1025, "grp"}},
        {Page::kRadiusClass, {1027, "chal"}},  // the challenge password column, under its label
        {Page::kRadiusClass, {1028, "rep"}},   // the prompt column
        {Page::kRadiusClass, {1030, "Enter the code"}},
        {Page::kMobileAndIP, {1030, "phone"}},
        {Page::kMobileAndIP, {1032, "addr"}},
        {Page::kMobileAndIP, {1033, "mask"}},
    };
    for (const auto& [page, control] : texts) {
      // The expected port is the fixture's chosen one, which is checked just after the loop.
      if (control.first == 1010) continue;
      QCOMPARE(console.Control<QLineEdit>(page, control.first)->text(), Q(control.second));
    }
    QCOMPARE(console.Control<QLineEdit>(Page::kRadius, 1010)->text(), QString::number(console.port()));
    // Both fields show the secret in plain form after the protected value was read back from the
    // file.
    QCOMPARE(console.Control<QLineEdit>(Page::kRadius, 1011)->text(), Q(kSecret));
    QCOMPARE(console.Control<QLineEdit>(Page::kRadius, 1012)->text(), Q(kSecret));
    QCOMPARE(console.Control<QComboBox>(Page::kRadius, 1016)->currentText(), QStringLiteral("CHAP"));
    QCOMPARE(console.Control<QComboBox>(Page::kDbConn, 1014)->currentText(), QStringLiteral("MySQL"));
    QVERIFY(console.Control<QCheckBox>(Page::kRadiusClass, 1024)->isChecked());
    QVERIFY(!console.Control<QCheckBox>(Page::kRadiusClass, 1026)->isChecked());
    QVERIFY(console.Control<QLineEdit>(Page::kRadiusClass, 1025)->isEnabled());
    // Challenge is off, so its three fields are disabled even though the file filled them.
    for (int id : {1027, 1028, 1030}) QVERIFY(!console.Control<QLineEdit>(Page::kRadiusClass, id)->isEnabled());
    QVERIFY(!console.Control<QCheckBox>(Page::kMobileAndIP, 1029)->isChecked());
    QVERIFY(console.Control<QCheckBox>(Page::kMobileAndIP, 1031)->isChecked());
    QVERIFY(!console.Control<QLineEdit>(Page::kMobileAndIP, 1030)->isEnabled());
    QVERIFY(console.Control<QLineEdit>(Page::kMobileAndIP, 1032)->isEnabled());
    QVERIFY(!console.Control<QCheckBox>(Page::kRunningState, 1006)->isChecked());
    // Loading alone must leave Apply off.
    QVERIFY(!console.sheet().apply_button()->isEnabled());
    QVERIFY(console.boxes().shown.empty());
    QCOMPARE(console.sheet().windowTitle(), Q(texts::kSheetCaption));
  }

  void controlsSitAtTheirDialogUnitsWithIdLimitStyleAndItems() {
    TestConsole console;
    const DialogUnits units(DialogFont());
    QVERIFY(units.base_width() > 0 && units.base_height() > 0);
    QStringList tabs;
    for (const PageLayout& layout : SheetPages()) {
      CPropertyPage* page = console.sheet().PageOf(layout.page);
      // Every page and control is measured against its SheetPages spec converted through
      // DialogUnits.
      QCOMPARE(page->size(), units.Size(kPageWidth, kPageHeight));
      for (const ControlSpec& spec : layout.controls) {
        if (spec.id == kNoId) continue;
        QWidget* widget = page->findChild<QWidget*>(QString::number(spec.id));
        QVERIFY2(widget, qPrintable(QStringLiteral("control %1").arg(spec.id)));
        const QRect expected = units.Rect(spec.x, spec.y, spec.width, spec.height);
        QCOMPARE(widget->geometry().topLeft(), expected.topLeft());
        QCOMPARE(widget->width(), expected.width());
        // A combo's height is not compared.
        if (spec.kind != ControlKind::kCombo) QCOMPARE(widget->height(), expected.height());
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
          QCOMPARE(edit->property("limit").toInt(), spec.limit);
          QCOMPARE(edit->echoMode() == QLineEdit::Password, (spec.style & kStylePassword) != 0);
        }
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
          QCOMPARE(combo->count(), static_cast<int>(spec.items.size()));
          for (int n = 0; n < combo->count(); ++n) QCOMPARE(combo->itemText(n), Q(spec.items[n]));
          QVERIFY(!combo->isEditable());
        }
      }
    }
    // Limits and digits hold while typing.
    QLineEdit* port = console.Control<QLineEdit>(Page::kRadius, 1010);
    port->clear();
    QTest::keyClicks(port, "12a3456789");
    // The letter is refused and the limit is five characters: 1 and 2 are kept, a is dropped, then
    // 3, 4 and 5 fill the field and the rest are refused.
    QCOMPARE(port->text(), QStringLiteral("12345"));
    QLineEdit* secret = console.Control<QLineEdit>(Page::kRadius, 1011);
    secret->clear();
    QTest::keyClicks(secret, QString(60, QLatin1Char('x')));
    // Sixty typed, fifty kept.
    QCOMPARE(secret->text().size(), 50);
  }

  void typingThenTypingBackTheStoredValueTogglesApply() {
    TestConsole console;
    QVERIFY(console.sheet().Initialize(true));
    QLineEdit* port = console.Control<QLineEdit>(Page::kRadius, 1010);
    QPushButton* apply = console.sheet().apply_button();
    QVERIFY(!apply->isEnabled());
    // Removing the last digit of the stored port turns Apply on, and typing that digit back turns
    // it off again. For example, 40123 becomes 4012 and then 40123. Apply follows the difference
    // from the stored values, not whether anything was typed.
    port->end(false);
    QTest::keyClick(port, Qt::Key_Backspace);
    QVERIFY(apply->isEnabled());
    QTest::keyClicks(port, QString::number(console.port()).right(1));
    QVERIFY(!apply->isEnabled());
    QComboBox* method = console.Control<QComboBox>(Page::kRadius, 1016);
    // A change of index alone, with no activated signal, is enough to be tracked.
    method->setCurrentIndex(1);
    QVERIFY(apply->isEnabled());
    method->setCurrentIndex(0);
    QVERIFY(!apply->isEnabled());
  }

  void switchesEnableTheirEditsAndKeepTheText_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("check");
    QTest::addColumn<QList<int>>("dependents");
    // Each row names a check box and the edits it enables, all of which start disabled.
    QTest::newRow("class") << int(Page::kRadiusClass) << 1024 << QList<int>{1025};
    QTest::newRow("challenge") << int(Page::kRadiusClass) << 1026 << QList<int>{1028, 1030, 1027};
    QTest::newRow("mobile") << int(Page::kMobileAndIP) << 1029 << QList<int>{1030};
    QTest::newRow("ip") << int(Page::kMobileAndIP) << 1031 << QList<int>{1032, 1033};
  }
  void switchesEnableTheirEditsAndKeepTheText() {
    QFETCH(int, page);
    QFETCH(int, check);
    QFETCH(QList<int>, dependents);
    TestConsole console;
    QVERIFY(console.sheet().Initialize(true));
    auto* box = console.Control<QCheckBox>(Page(page), check);
    QVERIFY(!box->isChecked());
    QMap<int, QString> before;
    for (int id : dependents) {
      QLineEdit* edit = console.Control<QLineEdit>(Page(page), id);
      QVERIFY(!edit->isEnabled());
      // Text is set while the field is disabled, and switching it on and off again must not clear
      // that text.
      edit->setText(QStringLiteral("field%1").arg(id));
      before[id] = edit->text();
    }
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    for (int id : dependents) QVERIFY(console.Control<QLineEdit>(Page(page), id)->isEnabled());
    QVERIFY(console.sheet().apply_button()->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton);
    for (int id : dependents) {
      QVERIFY(!console.Control<QLineEdit>(Page(page), id)->isEnabled());
      QCOMPARE(console.Control<QLineEdit>(Page(page), id)->text(), before[id]);
    }
  }

  void aBlankBeforeAColumnNameIsTrimmedOnFocusOut() {
    TestConsole console;
    QVERIFY(console.sheet().Initialize(true));
    QLineEdit* user = console.Control<QLineEdit>(Page::kSQLQuery, 1000);
    user->home(false);
    // A blank at the start turns Apply on while the field is still being edited.
    QTest::keyClick(user, Qt::Key_Space);
    QCOMPARE(user->text(), QStringLiteral(" username"));
    QVERIFY(console.sheet().apply_button()->isEnabled());
    FocusOut(user);
    // Leaving the field trims the blank, which brings back the stored value and turns Apply off.
    QCOMPARE(user->text(), QStringLiteral("username"));
    QVERIFY(!console.sheet().apply_button()->isEnabled());
    user->setText(QStringLiteral("\tname \t"));
    FocusOut(user);
    // Tabs and blanks at both ends are trimmed, and "name" differs from the stored value, so Apply
    // stays on.
    QCOMPARE(user->text(), QStringLiteral("name"));
    QVERIFY(console.sheet().apply_button()->isEnabled());
  }

  void choosingATemplateFillsProviderAndConnectionString() {
    TestConsole console;
    QVERIFY(console.sheet().Initialize(true));
    auto* combo = console.Control<QComboBox>(Page::kDbConn, 1014);
    QLineEdit* provider = console.Control<QLineEdit>(Page::kDbConn, 1011);
    QLineEdit* string = console.Control<QLineEdit>(Page::kDbConn, 1012);
    // Each choice reads its section from the template file in the installation and fills both
    // fields.
    Choose(combo, QStringLiteral("MySQL"));
    QCOMPARE(provider->text(), QStringLiteral("MariaDB Unicode"));
    QCOMPARE(string->text(), QStringLiteral("Server=127.0.0.1;Port=3306;Database=radius;User=radius;Password=PASSWORD"));
    QVERIFY(console.sheet().apply_button()->isEnabled());
    Choose(combo, QStringLiteral("PostgreSQL"));
    // PostgreSQL is the seventh item.
    QCOMPARE(combo->currentIndex(), 6);  // after the six of old
    QCOMPARE(provider->text(), QStringLiteral("PostgreSQL Unicode"));
    QCOMPARE(string->text(),
             QStringLiteral("Servername=127.0.0.1;Port=5432;Database=radius;Username=radius;Password=PASSWORD"));
    Choose(combo, QStringLiteral("Other"));
    QCOMPARE(provider->text(), QStringLiteral("SQLite3"));
    QCOMPARE(string->text(), QStringLiteral("Database=users.db;NoCreat=1"));
    // The staged template's entry for Other holds the stored values, so Apply goes off again.
    QVERIFY(!console.sheet().apply_button()->isEnabled()) ;

    // A template file without the section empties both fields.
    WriteFile(console.install().Path(names::kTemplateFile), "[MySQL]\nProvider = MariaDB Unicode\n");
    // The file now has no Other section, so both fields are emptied rather than left as they were.
    Choose(combo, QStringLiteral("Other"));
    QVERIFY(provider->text().isEmpty());
    QVERIFY(string->text().isEmpty());

    // Without a template file nothing changes but the choice itself.
    ::unlink(console.install().Path(names::kTemplateFile).c_str());
    provider->setText(QStringLiteral("kept"));
    Choose(combo, QStringLiteral("DSN"));
    QCOMPARE(provider->text(), QStringLiteral("kept"));
    // A missing template file shows no message.
    QVERIFY(console.boxes().shown.empty());
  }

  // The connection string, longer than its field shows, is whole in its tooltip
  // and in the larger field a double click opens; OK there puts it back on one line.
  void theConnectionStringCanBeReadAndEditedWhole() {
    TestConsole console;
    QVERIFY(console.sheet().Initialize(false));
    auto* combo = console.Control<QComboBox>(Page::kDbConn, 1014);
    QLineEdit* string = console.Control<QLineEdit>(Page::kDbConn, 1012);
    // The tooltip is read after a hover event has reached the field.
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), string->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(string, &hover);
    QCOMPARE(string->toolTip(), QStringLiteral("Database=users.db;NoCreat=1"));
    Choose(combo, QStringLiteral("MySQL"));
    QCOMPARE(string->toolTip(), QStringLiteral("Server=127.0.0.1;Port=3306;Database=radius;User=radius;Password=PASSWORD"));

    const auto edit_in_larger_field = [&](const QString& typed, bool ok) {
      QString shown;
      // The zero-delay timer runs inside the modal loop that the double click opens. It records
      // the text the editor shows, types the new text and closes the editor with OK or Cancel.
      QTimer::singleShot(0, [&] {
        QWidget* editor = QApplication::activeModalWidget();
        QVERIFY(editor && editor->objectName() == QStringLiteral("connectionStringEditor"));
        auto* text = editor->findChild<QPlainTextEdit*>();
        shown = text->toPlainText();
        text->setPlainText(typed);
        static_cast<QDialog*>(editor)->done(ok ? QDialog::Accepted : QDialog::Rejected);
      });
      QTest::mouseDClick(string, Qt::LeftButton);
      return shown;
    };
    // Cancel shows the field's whole text in the editor and changes nothing.
    QCOMPARE(edit_in_larger_field(QStringLiteral("Server=db1;\nPort=3307"), false), string->text());
    QCOMPARE(string->text(), QStringLiteral("Server=127.0.0.1;Port=3306;Database=radius;User=radius;Password=PASSWORD"));
    edit_in_larger_field(QStringLiteral("Server=db1;\r\nPort=3307;Database=radius"), true);
    // Line breaks, both CRLF and LF, are removed when the text goes back to one line.
    QCOMPARE(string->text(), QStringLiteral("Server=db1;Port=3307;Database=radius"));
    QCOMPARE(string->toolTip(), string->text());
    QVERIFY(console.sheet().apply_button()->isEnabled());
  }

  void theConnectionTestOpensARealSqliteFileAndRefusesBadValuesFirst_data() {
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    // %1 becomes the installation directory. The empty caption in the last three rows marks
    // refusals made before any connection is tried.
    QTest::newRow("existing file") << "Database=%1/users.db;NoCreat=1" << "5" << Q(texts::kConnectionTestSucceeded)
                                   << Q(texts::kCaptionTest);
    QTest::newRow("missing file") << "Database=%1/missing.db;NoCreat=1" << "5" << Q(texts::kConnectionTestFailed)
                                  << Q(texts::kCaptionTest);
    QTest::newRow("empty string") << "" << "5" << Q(texts::kConnectionStringEmpty) << "";
    QTest::newRow("zero time-out") << "Database=%1/users.db;NoCreat=1" << "0" << Q(texts::kTimeoutNotPositive) << "";
    QTest::newRow("empty time-out") << "Database=%1/users.db;NoCreat=1" << "" << Q(texts::kTimeoutNotPositive) << "";
  }
  void theConnectionTestOpensARealSqliteFileAndRefusesBadValuesFirst() {
    QFETCH(QString, connection);
    QFETCH(QString, timeout);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    TestConsole console;
    QVERIFY(console.sheet().Initialize(true));
    const QString dir = Q(console.install().dir());
    console.Control<QLineEdit>(Page::kDbConn, 1011)->setText(QStringLiteral("SQLite3"));
    // arg is applied only when the placeholder is there, because QString::arg on a string without
    // one warns.
    console.Control<QLineEdit>(Page::kDbConn, 1012)->setText(connection.contains("%1") ? connection.arg(dir) : connection);
    console.Control<QLineEdit>(Page::kDbConn, 1013)->setText(timeout);
    const std::string before = console.SettingsText();
    QTest::mouseClick(console.Control<QPushButton>(Page::kDbConn, 1026), Qt::LeftButton);
    QCOMPARE(console.boxes().shown.size(), size_t(1));
    const ShownMessage& shown = console.boxes().shown[0];
    QVERIFY2(Q(shown.text).startsWith(message), shown.text.c_str());  // a failure adds the driver's reason
    QCOMPARE(Q(shown.caption), caption);
    if (message == Q(texts::kConnectionTestSucceeded)) QVERIFY(shown.icon == Icon::kInformation);
    if (message == Q(texts::kConnectionTestFailed)) {
      QVERIFY(shown.icon == Icon::kWarning);
      QVERIFY2(Q(shown.text).contains(QStringLiteral("[SQLite]")), shown.text.c_str());  // the driver's words
    }
    // NoCreat=1 must keep a missing database file from being created.
    QVERIFY(!testing::FileExists(console.install().Path("missing.db")));
    // The connection test never writes the settings file.
    QCOMPARE(console.SettingsText(), before);
  }

  // A login that waits for its time-out: the window keeps running its events
  // behind a modal busy indicator, and nothing else can be clicked.
  void theConnectionTestWaitsOffTheScreensThread() {
    TestConsole console;
    QVERIFY(console.sheet().Initialize(true));
    SilentServer silent;
    console.Control<QLineEdit>(Page::kDbConn, 1011)->setText(QStringLiteral("PostgreSQL Unicode"));
    console.Control<QLineEdit>(Page::kDbConn, 1012)->setText(
        QStringLiteral("Servername=127.0.0.1;Port=%1;Database=radius;Username=radius;Password=x").arg(silent.port()));
    console.Control<QLineEdit>(Page::kDbConn, 1013)->setText(QStringLiteral("2"));
    bool saw_busy = false, ticked = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
      ticked = true;
      QWidget* modal = QApplication::activeModalWidget();
      if (modal && modal->objectName() == QStringLiteral("connectionTestBusy")) saw_busy = true;
    });
    // If the click blocked the window's thread, the ticker could not fire during the wait.
    // saw_busy shows that the busy modal was in front while the wait went on.
    ticker.start(100);
    QTest::mouseClick(console.Control<QPushButton>(Page::kDbConn, 1026), Qt::LeftButton);
    QVERIFY(ticked);
    QVERIFY(saw_busy);
    ExpectFailureShown(console);
  }

  // A text longer than its field allows, loaded from the file, is shown whole,
  // refused whenever the page is read, and keeps the operator on its page until shortened.
  void anOverLongLoadedTextIsRefusedUntilShortened() {
    const std::string long_class(60, 'c');
    TestConsole console({.settings = [&](int port) {
      std::string text = DistinctSettings(port);
      // 16 is the length of "ClassField = grp", so the sixty c's take the place of the value.
      text.replace(text.find("ClassField = grp"), 16, "ClassField = " + long_class);
      return text;
    }});
    QVERIFY(console.sheet().Initialize(false));
    QLineEdit* column = console.Control<QLineEdit>(Page::kRadiusClass, 1025);
    QCOMPARE(column->text(), Q(long_class));
    console.sheet().ActivatePage(Page::kRadiusClass);
    // Editing another field makes the page be read, and the over-long column is refused with the
    // limit of 50.
    console.Control<QLineEdit>(Page::kRadiusClass, 1030)->setText(QStringLiteral("typed"));
    char message[128];
    std::snprintf(message, sizeof message, texts::kTextTooLong, 50);
    QCOMPARE(console.boxes().shown, Shown(message, ""));
    QVERIFY(!console.sheet().apply_button()->isEnabled());

    auto* tabs = console.sheet().findChild<QTabWidget*>();
    const int here = tabs->currentIndex();
    tabs->setCurrentIndex(0);
    // Leaving the page is refused while the text is too long, and OnApply fails without writing.
    QCOMPARE(tabs->currentIndex(), here);
    QVERIFY(!console.sheet().OnApply());
    QCOMPARE(ReadFile(console.SettingsPath()).find(long_class) != std::string::npos, true);

    // Deleting the last ten of the sixty characters leaves exactly 50, which is accepted, and the
    // tab can be left.
    column->setSelection(50, 10);
    QTest::keyClick(column, Qt::Key_Backspace);
    QCOMPARE(column->text().size(), 50);
    QVERIFY(console.sheet().apply_button()->isEnabled());
    tabs->setCurrentIndex(0);
    QCOMPARE(tabs->currentIndex(), 0);
  }

  // Control characters, quotes, backslashes and over-long values from the file
  // load without harm, and an OK without changes leaves the file as it was.
  void hostileSettingsLoadWithoutHarm() {
    // Quotes, a backslash, control characters, and 5000 z's that go far past any field's limit.
    const std::string hostile_string = "Database='x\\\"y\x01\x1f\x7f;" + std::string(5000, 'z');
    TestConsole console({.settings = [&](int port) {
      // A secret that is not hex, control characters as method and template, unbalanced braces and
      // a backslash at the end of a line, and a time-out beyond the range of int.
      return "[Radius]\nPort = " + std::to_string(port) + "\nShareSecret = ZZ\x01not-hex\nAuthMethod = \x02\n"
             "[AdoCfg]\nProvider = {}};\\\nConnectionString = " + hostile_string +
             "\nConnectionTimeout = 99999999999999\nCfgTemplate = \x03\n[QueryPassSQL]\nUserField = a\tb\n";
    }});
    const std::string before = console.SettingsText();
    QVERIFY(console.sheet().Initialize(false));
    QCOMPARE(console.Control<QLineEdit>(Page::kDbConn, 1012)->text().toStdString(), hostile_string);
    // A template name that matches no item leaves the combo with nothing chosen.
    QCOMPARE(console.Control<QComboBox>(Page::kDbConn, 1014)->currentIndex(), -1);
    console.boxes().answers = {kIdNo};
    // The button named "1" is OK. Any question it raises gets No, and the sheet hides.
    QTest::mouseClick(console.sheet().findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    QVERIFY(!console.sheet().isVisible());
    // The over-long connection string keeps Apply from saving anything.
    QCOMPARE(console.SettingsText(), before);
  }

  // A driver that keeps waiting past its login time-out (MariaDB's, on a server
  // that never answers) does not hold the window: the test counts as failed.
  void aLoginHangingPastItsTimeOutCountsAsFailed() {
    TestConsole console;
    QVERIFY(console.sheet().Initialize(true));
    SilentServer silent;
    console.Control<QLineEdit>(Page::kDbConn, 1011)->setText(QStringLiteral("MariaDB Unicode"));
    console.Control<QLineEdit>(Page::kDbConn, 1012)->setText(
        QStringLiteral("Server=127.0.0.1;Port=%1;Database=radius;User=radius;Password=x").arg(silent.port()));
    console.Control<QLineEdit>(Page::kDbConn, 1013)->setText(QStringLiteral("1"));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(console.Control<QPushButton>(Page::kDbConn, 1026), Qt::LeftButton);
    QVERIFY(clock.elapsed() < 30000);
    ExpectFailureShown(console);
  }

  void okWithChangesSavesAndHidesWithNoneLeavesTheFileAlone() {
    TestConsole console;
    QVERIFY(console.sheet().Initialize(false));
    struct stat before {};
    ::stat(console.SettingsPath().c_str(), &before);
    const std::string text = console.SettingsText();
    // OK without changes hides the sheet and shows nothing.
    QTest::mouseClick(console.sheet().findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    QVERIFY(!console.sheet().isVisible());
    struct stat after {};
    ::stat(console.SettingsPath().c_str(), &after);
    QCOMPARE(console.SettingsText(), text);
    // The inode is the same, so the file was not replaced.
    QCOMPARE(after.st_ino, before.st_ino);  // not even rewritten
    QVERIFY(console.boxes().shown.empty());

    console.sheet().ShowWindow(true);
    console.Control<QLineEdit>(Page::kSQLQuery, 1002)->setText(QStringLiteral("people"));
    console.boxes().answers = {kIdNo};  // no restart
    QTest::mouseClick(console.sheet().findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    QVERIFY(!console.sheet().isVisible());
    QVERIFY(console.SettingsText().find("TableName = people\n") != std::string::npos);
    // Only the restart question is shown after a changed OK.
    QCOMPARE(console.boxes().shown, Shown(texts::kRestartQuestion, texts::kCaptionAttention, Buttons::kYesNo));
    QVERIFY(!console.sheet().apply_button()->isEnabled());
  }

  void closeCancelAndEscapeHideToTheTrayOrMinimiseWithoutOne() {
    // Each way of hiding is run both with and without a tray. The button named "2" is Cancel, and
    // none of the ways asks to quit.
    for (bool tray : {true, false}) {
      TestConsole console({.tray_available = tray});
      QSignalSpy quits(&console.sheet(), &CPropSheet::quitRequested);
      QVERIFY(console.sheet().Initialize(false));
      QVERIFY(console.sheet().isVisible());
      const auto hidden = [&] { return tray ? !console.sheet().isVisible() : console.sheet().isMinimized(); };
      console.sheet().close();
      QVERIFY(hidden());
      console.sheet().ShowWindow(true);
      QTest::mouseClick(console.sheet().findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
      QVERIFY(hidden());
      console.sheet().ShowWindow(true);
      QTest::keyClick(&console.sheet(), Qt::Key_Escape);
      QVERIFY(hidden());
      QCOMPARE(quits.count(), 0);
      if (tray) QVERIFY(console.sheet().tray()->isVisible());
    }
  }

  // Cancel, Escape and the close box each discard the edits of every page: the
  // next show has the saved values and Apply disabled, and a later OK saves none of them.
  void cancelEscapeAndTheCloseBoxDiscardTheEditsOfEveryPage() {
    TestConsole console;
    QVERIFY(console.sheet().Initialize(false));
    const std::string saved = console.SettingsText();
    // 0 is Cancel, 1 is Escape and 2 is the close box. Each round edits fields on three pages,
    // closes the sheet the chosen way, and shows it again.
    const auto close_by = [&](int way) {
      if (way == 0) QTest::mouseClick(console.sheet().findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
      else if (way == 1) QTest::keyClick(&console.sheet(), Qt::Key_Escape);
      else console.sheet().close();
    };
    for (int way = 0; way < 3; ++way) {
      console.sheet().ShowWindow(true);
      const struct {
        Page page;
        int id;
      } edits[] = {{Page::kDbConn, control::kDbConnectionString}, {Page::kRadius, control::kRadiusPort},
                   {Page::kSQLQuery, control::kSqlTableName}};
      std::vector<QString> before;
      for (const auto& edit : edits) {
        QLineEdit* field = console.Control<QLineEdit>(edit.page, edit.id);
        QVERIFY(field != nullptr);
        before.push_back(field->text());
        field->setText(field->text() + "9");
      }
      QVERIFY(console.sheet().apply_button()->isEnabled());
      close_by(way);
      console.sheet().ShowWindow(true);
      for (size_t n = 0; n < std::size(edits); ++n)
        QCOMPARE(console.Control<QLineEdit>(edits[n].page, edits[n].id)->text(), before[n]);
      QVERIFY(!console.sheet().apply_button()->isEnabled());
    }
    QTest::mouseClick(console.sheet().findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);  // OK
    // After three discarded rounds, OK has nothing left to save.
    QCOMPARE(console.SettingsText(), saved);

    // What is discarded is measured against the file itself, not the document in
    // memory (into which an Apply whose save failed has already written).
    std::string changed = saved;
    // 17 is the length of "TableName = users". The file is changed behind the sheet, and Escape
    // restores what the file holds, so the field then shows people.
    changed.replace(changed.find("TableName = users"), 17, "TableName = people");
    WriteFile(console.SettingsPath(), changed);
    console.sheet().ShowWindow(true);
    QTest::keyClick(&console.sheet(), Qt::Key_Escape);
    QCOMPARE(console.Control<QLineEdit>(Page::kSQLQuery, control::kSqlTableName)->text(), QStringLiteral("people"));
  }

  // The seventh page: the daemon's own settings and its client list, checked as
  // the daemon checks them, with the same Apply and Cancel as every page.
  void theAdvancedPageEditsTheDaemonsSettingsAndItsClientList() {
    TestConsole console;
    QVERIFY(console.sheet().Initialize(false));
    CAdvancedPage* page = console.sheet().advanced_page();
    QVERIFY(page != nullptr);
    // The defaults before any edit: all addresses, level INFO and auto, with no client listed.
    QCOMPARE(console.Control<QLineEdit>(Page::kAdvanced, control::kListenAddresses)->text(), QStringLiteral("0.0.0.0, ::"));
    QCOMPARE(console.Control<QComboBox>(Page::kLogAndLockout, control::kLogLevel)->currentText(), QStringLiteral("INFO"));
    QCOMPARE(console.Control<QComboBox>(Page::kAdvanced, control::kRequireMessageAuthenticator)->currentText(),
             QStringLiteral("auto"));
    QCOMPARE(console.Control<QLabel>(Page::kAdvanced, control::kClientListNote)->text(), Q(texts::kClientsEveryone));
    QVERIFY(!console.sheet().apply_button()->isEnabled());

    // 添加...: the dialog refuses a name for an address with the daemon's words and stays open.
    console.sheet().ActivatePage(Page::kAdvanced);
    bool refused_first = false;
    // Runs inside the add dialog's modal loop. The first accept, with a host name, must be refused
    // with the daemon's words while the dialog stays open. The second accept, with a range padded
    // by blanks, goes through trimmed.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<ClientEntryDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      dialog->findChild<QLineEdit*>(QString::number(control::kClientName))->setText(QStringLiteral("nas1"));
      auto* address = dialog->findChild<QLineEdit*>(QString::number(control::kClientAddress));
      address->setText(QStringLiteral("nas.example"));
      dialog->accept();
      refused_first = dialog->isVisible() && !console.boxes().shown.empty() &&
                      console.boxes().shown.back().text ==
                          "Clients/nas1 is \"nas.example\", not an IP address or range; left out";
      address->setText(QStringLiteral(" 2001:db8::/32 "));
      dialog->accept();
    });
    QTest::mouseClick(console.Control<QPushButton>(Page::kAdvanced, control::kClientAdd), Qt::LeftButton);
    QVERIFY(refused_first);
    QCOMPARE(page->client_list()->topLevelItemCount(), 1);
    QCOMPARE(page->client_list()->topLevelItem(0)->text(1), QStringLiteral("2001:db8::/32"));
    QCOMPARE(console.Control<QLabel>(Page::kAdvanced, control::kClientListNote)->text(), Q(texts::kClientsListed));
    QVERIFY(console.sheet().apply_button()->isEnabled());
    // Client names are unique, so a second nas1 is refused even with a different address.
    QVERIFY(!page->AddClient({"nas1", "192.0.2.7"}));  // the name is taken
    QVERIFY(page->AddClient({"nas2", "192.0.2.7"}));

    // A bad count is refused with the daemon's words, this page in front.
    console.sheet().ActivatePage(Page::kRadius);
    console.Control<QLineEdit>(Page::kAdvanced, control::kThreads)->setText(QStringLiteral("0"));
    // The threads field sits on the advanced page, so the refusal brings that page to the front
    // even though the RADIUS page was showing.
    QVERIFY(!console.sheet().OnApply());
    QCOMPARE(console.boxes().shown.back().text,
             std::string("Radius/Threads is \"0\", not a number from 1 to 256 or cores"));
    QCOMPARE(console.sheet().findChild<QTabWidget*>()->currentWidget(), static_cast<QWidget*>(page));
    console.Control<QLineEdit>(Page::kAdvanced, control::kThreads)->setText(QStringLiteral("cores"));
    Choose(console.Control<QComboBox>(Page::kLogAndLockout, control::kLogLevel), QStringLiteral("DEBUG"));
    QVERIFY(console.sheet().OnApply());
    const std::string saved = console.SettingsText();
    // cores is accepted; DEBUG is written as 7; the clients are written in the order they were
    // added; the address list, left unchanged, is not written.
    QVERIFY2(saved.find("Threads = cores\n") != std::string::npos, saved.c_str());
    QVERIFY2(saved.find("LogLevel = 7\n") != std::string::npos, saved.c_str());
    QVERIFY2(saved.find("[Clients]\nnas1 = 2001:db8::/32\nnas2 = 192.0.2.7\n") != std::string::npos, saved.c_str());
    QVERIFY(saved.find("ListenAddresses") == std::string::npos);
    QVERIFY(!console.sheet().apply_button()->isEnabled());

    // Cancel brings the saved list back.
    page->RemoveClient(0);
    QCOMPARE(page->client_list()->topLevelItemCount(), 1);
    // Escape restores the two clients that were saved.
    QTest::keyClick(&console.sheet(), Qt::Key_Escape);
    QCOMPARE(page->client_list()->topLevelItemCount(), 2);
    QVERIFY(!console.sheet().apply_button()->isEnabled());
  }

  // On Linux the autostart box names no Windows.
  void theAutostartBoxSaysAtBoot() {
    TestConsole console;
    QVERIFY(console.sheet().Initialize(true));
    QCOMPARE(console.Control<QCheckBox>(Page::kRunningState, control::kAutostart)->text(),
             QString::fromUtf8("开机时自动启动"));
  }

  void aHiddenStartShowsAtItsFirstRectangle() {
    TestConsole console;
    QVERIFY(console.sheet().Initialize(true));
    // A hidden start keeps a usable rectangle and shows at that size the first time the tray icon
    // is clicked.
    QVERIFY(!console.sheet().isVisible());
    QVERIFY(console.sheet().saved_rect().width() > 100 && console.sheet().saved_rect().height() > 100);
    emit console.sheet().tray()->activated(QSystemTrayIcon::Trigger);  // a single left click
    QVERIFY(console.sheet().isVisible());
    QCOMPARE(console.sheet().size(), console.sheet().saved_rect().size());

    TestConsole without_tray({.tray_available = false});
    QVERIFY(without_tray.sheet().Initialize(true));
    // With no tray, a hidden start is a minimised window.
    QVERIFY(without_tray.sheet().isMinimized());
  }

  void theTrayMenuShowsAndEndsWithoutAServerWithoutAQuestion() {
    TestConsole console;
    QVERIFY(console.sheet().Initialize(true));
    QCOMPARE(console.sheet().tray()->toolTip(), Q(texts::kTrayTip));
    const QList<QAction*> items = console.sheet().tray_menu()->actions();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0]->text(), Q(texts::kTrayShow));
    // Show is the bold default item, and Exit comes second.
    QVERIFY(items[0]->font().bold());
    QCOMPARE(items[1]->text(), Q(texts::kTrayExit));
    items[0]->trigger();
    QVERIFY(console.sheet().isVisible());
    // With no server running, Exit asks nothing and quits with code 0.
    console.instant().running = false;
    QSignalSpy quits(&console.sheet(), &CPropSheet::quitRequested);
    items[1]->trigger();
    QCOMPARE(quits.count(), 1);
    QCOMPARE(quits[0][0].toInt(), 0);
    QVERIFY(console.boxes().shown.empty());
  }

  // The staged daemon and keeper for real: started when the console opens,
  // kept after Cancel in the exit question, stopped by OK.
  void theExitSequenceAsksAndStopsTheRealServer() {
    TestConsole console({.real_server = true});
    QVERIFY(console.sheet().Initialize(true));
    QVERIFY(platform::NamedMutex::Exists(names::kDaemonMutex) || platform::NamedMutex::Exists(names::kKeeperMutex));
    // Opening started the server. At first either mutex may be there alone, and within eight
    // seconds both are.
    QTRY_VERIFY_WITH_TIMEOUT(platform::NamedMutex::Exists(names::kDaemonMutex) &&
                                 platform::NamedMutex::Exists(names::kKeeperMutex), 8000);
    QVERIFY(console.boxes().shown.empty());
    QSignalSpy quits(&console.sheet(), &CPropSheet::quitRequested);
    QAction* exit = console.sheet().tray_menu()->actions()[1];

    // Cancel to the exit question keeps the console and the server.
    console.boxes().answers = {kIdCancel};
    exit->trigger();
    QCOMPARE(console.boxes().shown, Shown(texts::kExitQuestion, texts::kCaptionQuestion, Buttons::kOkCancel));
    QCOMPARE(quits.count(), 0);
    QVERIFY(console.server().IsServerRunning());

    console.boxes().shown.clear();
    // This time the question gets no Cancel, so the console quits with 0, both processes are gone
    // and the tray icon is hidden.
    exit->trigger();
    QCOMPARE(console.boxes().shown, Shown(texts::kExitQuestion, texts::kCaptionQuestion, Buttons::kOkCancel));
    QCOMPARE(quits.count(), 1);
    QCOMPARE(quits[0][0].toInt(), 0);
    QVERIFY(!platform::NamedMutex::Exists(names::kDaemonMutex));
    QVERIFY(!platform::NamedMutex::Exists(names::kKeeperMutex));
    QVERIFY(!console.sheet().tray()->isVisible());
  }

  void anUnreadableSettingsFileIsReportedAndStopsARunningServer() {
    TestConsole console;
    ::unlink(console.SettingsPath().c_str());
    console.instant().running = true;
    // Without a settings file, start-up fails with an error box, stops the server that was running
    // and leaves the sheet hidden.
    QVERIFY(!console.sheet().Initialize(true));
    QCOMPARE(console.boxes().shown, Shown(texts::kSettingsUnreadable, texts::kCaptionError));
    QVERIFY(!console.instant().running);
    QVERIFY(!console.sheet().isVisible());
  }

  void aTakenPortIsReportedAndNothingStarts() {
    TestConsole console({.real_server = true});
    PortHolder holder(console.port());
    // A taken port does not fail start-up itself. It is reported with its number, and the server
    // is not started.
    QVERIFY(console.sheet().Initialize(true));
    char message[256];
    std::snprintf(message, sizeof message, texts::kPortTakenAtStart, console.port());
    QCOMPARE(console.boxes().shown, Shown(message, texts::kCaptionError));
    QVERIFY(!console.server().IsServerRunning());
  }

  void theRunningStatePagePollsStartsStopsAndOpensTodaysLog() {
    TestConsole console;
    QVERIFY(console.sheet().Initialize(true));
    CRunningStatePage* page = console.sheet().running_page();
    auto* state = page->ControlAs<QLabel>(1009);
    auto* button = page->ControlAs<QPushButton>(1008);
    // QTRY waits for the 500 ms poll, which runs even while the sheet is hidden.
    QTRY_COMPARE(state->text(), Q(texts::kStateRunning));  // polled while the sheet is hidden
    QCOMPARE(button->text(), Q(texts::kButtonStop));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!console.instant().running);
    QTRY_COMPARE(state->text(), Q(texts::kStateStopped));
    QCOMPARE(button->text(), Q(texts::kButtonStart));

    // A start tests the port saved in the file, not the one being edited.
    console.Control<QLineEdit>(Page::kRadius, 1010)->setText(QStringLiteral("1"));
    console.instant().calls.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    // The first call tests the port in the file, not the 1 typed into the page.
    QCOMPARE(console.instant().calls.front(), "IsPortFree " + std::to_string(console.port()));
    QVERIFY(console.instant().running);

    QTest::mouseClick(page->ControlAs<QPushButton>(1007), Qt::LeftButton);
    // The button with id 1007 opens today's log, and with no log for today it says so.
    QCOMPARE(console.boxes().shown, Shown(texts::kNoLogToday, ""));

    // With today's log there, the desktop's handler gets its path as one word.
    testing::TempDir bin;
    const std::string record = bin.File("opened");
    WriteFile(bin.File("xdg-open"), "#!/bin/sh\nprintf '%s|' \"$@\" > '" + record + "'\n");
    ::chmod(bin.File("xdg-open").c_str(), 0755);
    testing::ScopedEnv path("PATH", bin.path() + ":" + std::getenv("PATH"));
    const std::string log = DayLogPath(console.install().dir(), std::time(nullptr));
    WriteFile(log, "a line\n");
    QTest::mouseClick(page->ControlAs<QPushButton>(1007), Qt::LeftButton);
    QVERIFY(testing::WaitUntil([&] { return ReadFile(record) == log + "|"; }, 5s));
    QCOMPARE(console.boxes().shown.size(), size_t(1));

    // A desktop without xdg-open is told so, with the file's name.
    char no_viewer[4352];
    std::snprintf(no_viewer, sizeof no_viewer, texts::kNoLogViewer, log.c_str());
    {
      testing::TempDir empty;
      testing::ScopedEnv nowhere("PATH", empty.path());
      QTest::mouseClick(page->ControlAs<QPushButton>(control::kViewLog), Qt::LeftButton);
      // An empty PATH leaves no xdg-open, and the message names the log file.
      QCOMPARE(console.boxes().shown.size(), size_t(2));
      QCOMPARE(console.boxes().shown.back(), (ShownMessage{no_viewer, "", Buttons::kOk}));
    }

    // Deleting the settings file and pressing start ends the console.
    console.instant().running = false;
    // Polling at once lets the page see the stopped state, so the button means start.
    page->Poll();
    ::unlink(console.SettingsPath().c_str());
    QSignalSpy quits(page, &CRunningStatePage::quitRequested);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(quits.count(), 1);
    // Without the settings file, start reports the error and asks to quit with code 1.
    QCOMPARE(quits[0][0].toInt(), 1);
    QCOMPARE(console.boxes().shown.back(), (ShownMessage{texts::kSettingsUnreadable, texts::kCaptionError, Buttons::kOk}));
  }

  void theWaitDialogGivesUpAfterFourSeconds() {
    RecordingBoxes boxes;
    ScriptedServer stuck;  // launches, but never comes up
    CServerWaitDlg dialog(1, stuck, boxes, nullptr);
    QElapsedTimer clock;
    clock.start();
    // The stuck server never comes up. Run still ends after about four seconds, with 100 ms of
    // slack, reports a fault and leaves its label at the starting text.
    QCOMPARE(dialog.Run(), ServerWait::kResultDone);
    QVERIFY(clock.elapsed() >= 3900);
    QCOMPARE(boxes.shown, Shown(texts::kServerFault, texts::kCaptionError));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("1015"))->text(), Q(texts::kStarting));
  }

  void aSecondStartShowsTheFirstWindowAndEnds() {
    TestConsole console;
    QVERIFY(console.sheet().Initialize(true));
    SingleInstance first(Q(console.install().Path(names::kConsoleProgram)));
    QVERIFY(first.Listen());
    // The second process, run from the same program file, finds this listener and asks it to show
    // the sheet.
    connect(&first, &SingleInstance::showRequested, &console.sheet(), [&] { console.sheet().ShowWindow(false); });
    testing::Process second(console.install().Path(names::kConsoleProgram));
    QTRY_VERIFY_WITH_TIMEOUT(console.sheet().isVisible(), 10000);
    // The second start ends with 0 and never starts a daemon.
    QCOMPARE(second.Wait(10s), 0);
    QVERIFY(second.Stderr().find("[xx]") == std::string::npos);  // it ended before its own start-up
    QVERIFY(!platform::NamedMutex::Exists(names::kDaemonMutex));

    // A copy in another directory is a first instance of its own.
    testing::TempDir elsewhere;
    std::filesystem::copy(console.install().Path(names::kConsoleProgram), elsewhere.File(names::kConsoleProgram));
    // The copy has another canonical path, so its hash, and with it its socket name, differs.
    QVERIFY(InstanceSocketPath(Q(elsewhere.File(names::kConsoleProgram))) !=
            InstanceSocketPath(Q(console.install().Path(names::kConsoleProgram))));
  }
};

}  // namespace tolmara::console::ui

int main(int argc, char* argv[]) {
  // Qt picks its platform when QApplication is built, so the offscreen platform has to be set
  // before that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // The same font as the real console, so that DialogUnits, and with them the sizes the layout
  // test expects, match the sheet's.
  application.setFont(tolmara::console::ui::DialogFont());
  tolmara::console::ui::SheetTest sheet_test;
  return QTest::qExec(&sheet_test, argc, argv);
}

#include "sheet_test.moc"
