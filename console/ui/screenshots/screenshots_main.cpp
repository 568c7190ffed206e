// Pictures of the console for the README, taken from the X display it runs on:
//   console_screenshots pages INSTALL_DIR OUT_DIR   one PNG per page of a sheet on INSTALL_DIR
//   console_screenshots screen FILE                  the whole screen
//   console_screenshots stop                         asks the daemon and the keeper to stop
#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "common/tolmara_names.h"
#include "console/ui/prop_sheet.h"
#include "ado/object_factory.h"
#include "platform/named_event.h"

using namespace tolmara::console;

namespace {

// Says what it was asked on standard error and answers OK.
class AnsweringBoxes : public MessageBoxes {
 public:
  int Show(const std::string& text, const std::string& caption, Buttons, Icon) override {
    std::fprintf(stderr, "message box [%s] %s\n", caption.c_str(), text.c_str());
    return kIdOk;
  }
};

void Settle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

bool GrabScreen(const QRect& area, const QString& file) {
  const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  return picture.save(file, "PNG");
}

int Pages(const std::string& install_dir, const QString& out_dir) {
  SystemServerControl server(install_dir);
  AnsweringBoxes boxes;
  ui::CPropSheet sheet({install_dir, server, boxes, tolmara::ado::OdbcObjectFactory(), false});
  if (!sheet.Initialize(false)) return 1;
  Settle(1500);  // the running-state poll has seen the server
  const char* names[] = {"1-running-state", "2-radius", "3-database", "4-sql-query", "5-class-challenge",
                         "6-extended-attributes", "7-advanced",
                         "8-log-and-lockout"};
  auto* tabs = sheet.findChild<QTabWidget*>();
  for (int n = 0; n < tabs->count(); ++n) {
    tabs->setCurrentIndex(n);
    Settle(300);
    if (!GrabScreen(sheet.geometry(), out_dir + "/" + names[n] + ".png")) return 1;
  }
  sheet.ExitFromTray();
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  application.setFont(ui::DialogFont());
  if (argc == 4 && std::strcmp(argv[1], "pages") == 0) return Pages(argv[2], QString::fromLocal8Bit(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "screen") == 0)
    return GrabScreen(QGuiApplication::primaryScreen()->geometry(), QString::fromLocal8Bit(argv[2])) ? 0 : 1;
  if (argc == 2 && std::strcmp(argv[1], "stop") == 0) {
    tolmara::platform::NamedEvent::Set(tolmara::names::kKeeperEvent);
    tolmara::platform::NamedEvent::Set(tolmara::names::kDaemonEvent);
    return 0;
  }
  std::fprintf(stderr, "usage: %s pages INSTALL_DIR OUT_DIR | screen FILE | stop\n", argv[0]);
  return 2;
}
