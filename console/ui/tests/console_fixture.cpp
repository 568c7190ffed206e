/*
 * Builds the console that the sheet tests drive: an installation copied into a temporary directory
 * with its own UDP port and registry directory, an optional settings file, and a sheet backed
 * either by InstantServer or by the real daemon and keeper. InstantServer keeps the scripted
 * server's running flag in step with the scripted results.
 */
#include "console/ui/tests/console_fixture.h"

#include "ado/object_factory.h"

namespace tolmara::console::ui {

bool InstantServer::StartDaemon() {
  const bool started = ScriptedServer::StartDaemon();
  // Only a successful launch marks the server as up; a scripted failure leaves the flag unchanged.
  if (started) running = true;
  return started;
}

bool InstantServer::SignalKeeperStop() {
  const bool signalled = ScriptedServer::SignalKeeperStop();
  if (signalled) running = false;
  return signalled;
}

TestConsole::TestConsole(const ConsoleOptions& options)
    : registry_env_("TOLMARA_REGISTRY_DIR", registry_.path()),
      install_({"TolmaraConf", "Tolmara_Keeper", "tolmarad", "libvantrel.so", "libdrusket.so", "tolmara.ini",
                "AdoCfgTemp.ini", "users.db", "log"}),
      port_(testing::FreeUdpPort()) {
  // The custom settings are written after UsePort, so they take its place while using the same
  // port.
  install_.UsePort(port_);
  if (options.settings) testing::WriteFile(SettingsPath(), options.settings(port_));
  if (options.real_server) system_ = std::make_unique<SystemServerControl>(install_.dir());
  // server_ points at either system_ or instant_, both of which live as long as the fixture.
  server_ = options.real_server ? static_cast<ServerControl*>(system_.get()) : &instant_;
  sheet_ = std::make_unique<CPropSheet>(
      SheetEnvironment{install_.dir(), *server_, boxes_, ado::OdbcObjectFactory(), options.tray_available});
}

TestConsole::~TestConsole() {
  // The sheet goes first, before the processes it started are stopped.
  sheet_.reset();
  if (system_) testing::StopServerProcesses();
}

}  // namespace tolmara::console::ui
