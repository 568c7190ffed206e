/*
 * Turns boot-time autostart on and off through the service manager and the registry, and reports
 * its state. Each path first opens ServiceManager and gives false when it cannot. The product
 * key's directory value is rewritten whenever autostart is switched on, or checked while the
 * service exists.
 */
#include "console/autostart.h"

#include "common/tolmara_names.h"
#include "platform/registry.h"
#include "platform/service_manager.h"

namespace tolmara::console {

using platform::RegistryKey;
using platform::ServiceManager;

namespace {

constexpr uint32_t kInteractiveProcess = 0x100;

bool WriteConsoleDirectory(RegistryKey& key, const std::string& directory) {
  return key.WriteString(names::kConsoleDirectoryValue, directory);
}

}  // namespace

bool Autostart::GetAutoStartState() {
  auto manager = ServiceManager::Open();
  // Without the service, autostart is off and the directory value is left untouched.
  if (!manager || !manager->Exists(names::kAutoRunService)) return false;
  if (auto key = RegistryKey::Open(names::kProductKey)) {
    std::string stored;
    // Only the stored text's first 259 bytes are compared with console_dir_.
    if (key->ReadString(names::kConsoleDirectoryValue, &stored) && stored.substr(0, 259) == console_dir_) return true;
  }
  // A missing or different value is rewritten with this console's directory, so the state reads as
  // on exactly when that write succeeds.
  auto key = RegistryKey::Create(names::kProductKey);
  return key && WriteConsoleDirectory(*key, console_dir_);
}

bool Autostart::SetAutoStart(bool on) { return on ? SwitchOn() : SwitchOff(); }

bool Autostart::SwitchOn() {
  auto manager = ServiceManager::Open();
  if (!manager) return false;
  auto key = RegistryKey::Create(names::kProductKey);
  if (!key) return false;
  if (!WriteConsoleDirectory(*key, console_dir_)) return false;
  platform::ServiceConfig config;
  config.name = names::kAutoRunService;
  config.display_name = names::kAutoRunService;
  config.image_path = console_dir_ + "/" + names::kAutoRunProgram;
  if (!manager->Create(config)) return false;  // it exists: only the directory was refreshed
  auto service_key = RegistryKey::Open(std::string(platform::kServicesKey) + "\\" + names::kAutoRunService);
  uint32_t type = 0;
  if (!service_key || !service_key->ReadDword("Type", &type)) return false;
  // The existing Type is read back and only the interactive bit is added, so whatever type Create
  // stored is kept.
  return service_key->WriteDword("Type", type | kInteractiveProcess);
}

bool Autostart::SwitchOff() {
  auto manager = ServiceManager::Open();
  if (!manager) return false;
  bool deleted = false;
  if (manager->Exists(names::kAutoRunService)) {
    // Stop's result is ignored and the answer is Delete's, false when the service was already
    // gone, while the product subkey is removed either way.
    manager->Stop(names::kAutoRunService);
    deleted = manager->Delete(names::kAutoRunService);
  }
  if (auto vendor = RegistryKey::Open(names::kVendorKey)) vendor->DeleteSubKey(names::kProductSubKey);
  return deleted;
}

}  // namespace tolmara::console
