// TolmaraConf: the configuration console.
#include <QApplication>
#include <QSystemTrayIcon>
#include <cstdio>

#include "common/program_options.h"
#include "console/command_line.h"
#include "console/server_control.h"
#include "console/ui/dialog_units.h"
#include "console/ui/prop_sheet.h"
#include "console/ui/qt_message_boxes.h"
#include "console/ui/single_instance.h"
#include "ado/object_factory.h"
#include "platform/module_dir.h"

using namespace tolmara::console;

int main(int argc, char* argv[]) {
  // Answered before Qt starts, so that they need no screen and start nothing.
  const auto parsed = tolmara::options::Parse(kConsoleOptions, argc, argv);
  if (const auto code = tolmara::options::Answer(kConsoleOptions, parsed, stdout, stderr)) return *code;
  // Qt takes its own switches out of argv; the console's are judged on the command line as given.
  const bool hide = HideRequested(argc, argv);
  const std::string debug_line = StartupDebugLine(argc, argv);

  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);  // the sheet hides to the tray and lives on
  application.setFont(ui::DialogFont());

  ui::SingleInstance instance(QCoreApplication::applicationFilePath());
  if (instance.RaiseRunningInstance()) return 0;
  instance.Listen();

  std::fprintf(stderr, "%s\n", debug_line.c_str());  // the debugger output

  const std::string install_dir = tolmara::platform::GetModuleDir();
  const std::unique_ptr<ServerControl> server = ServerControlFor(install_dir);
  ui::QtMessageBoxes boxes;
  ui::CPropSheet sheet({install_dir, *server, boxes, tolmara::ado::OdbcObjectFactory(),
                        QSystemTrayIcon::isSystemTrayAvailable()});
  QObject::connect(&instance, &ui::SingleInstance::showRequested, &sheet, [&sheet] { sheet.ShowWindow(false); });
  QObject::connect(
      &sheet, &ui::CPropSheet::quitRequested, &application, [](int code) { QCoreApplication::exit(code); },
      Qt::QueuedConnection);
  if (!sheet.Initialize(hide)) return 1;
  return application.exec();
}
