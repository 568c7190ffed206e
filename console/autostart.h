// Autostart at boot: the service that starts the console hidden, and the
// registry value that tells it where the console lives.
#pragma once
#include <string>

namespace tolmara::console {

class Autostart {
 public:
  // CONSOLE_DIR is the running console's directory, as GetModuleDir() gives it.
  explicit Autostart(std::string console_dir) : console_dir_(std::move(console_dir)) {}
  virtual ~Autostart() = default;

  // On while the service exists and the directory value names this console,
  // repairing the value when the console has moved.
  virtual bool GetAutoStartState();
  virtual bool SetAutoStart(bool on);

 private:
  bool SwitchOn();
  bool SwitchOff();
  std::string console_dir_;
};

}  // namespace tolmara::console
