/*
 * Keeps each service as a registry key under kServicesKey with its type, start mode, image path,
 * names and recorded process id. It mirrors the service into a systemd unit only when the hive is
 * the system's own and systemd is running. In that case Stop uses systemctl; otherwise it sends
 * SIGTERM to the recorded pid, which the dispatcher turns into a stop control. That recorded pid
 * comes from RecordProcessId, called by the dispatcher at start.
 */
#include "platform/service_manager.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/files.h"
#include "platform/registry.h"
#include <cstdlib>

namespace tolmara::platform {
namespace {

constexpr char kSystemdRunning[] = "/run/systemd/system";
constexpr char kUnitDirectory[] = "/etc/systemd/system";
constexpr char kProcessIdValue[] = "ProcessId";

std::string ServiceKeyPath(const std::string& name) { return std::string(kServicesKey) + "\\" + name; }

// Only the system's own hive is tied to systemd: a hive named by the
// environment (as every test uses) never touches the machine's units.
bool UsesSystemd() {
  struct stat info {};
  return IsSystemRegistry() && ::stat(kSystemdRunning, &info) == 0;
}

std::string UnitPath(const std::string& name) { return std::string(kUnitDirectory) + "/" + name + ".service"; }

bool Systemctl(const std::string& arguments) {
  // Output is discarded, and only a zero exit status from the shell counts as success.
  return std::system(("systemctl " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

std::string SystemdUnitText(const ServiceConfig& config) {
  // The image path is quoted so a path with spaces stays one word; Type=notify matches the
  // dispatcher's READY=1 report, and KillMode=process stops only the main process.
  return "[Unit]\nDescription=" + config.display_name + "\n\n[Service]\nType=notify\nExecStart=\"" +
         config.image_path + "\"\nKillMode=process\n\n[Install]\nWantedBy=multi-user.target\n";
}

std::unique_ptr<ServiceManager> ServiceManager::Open() {
  if (!RegistryKey::Create(kServicesKey)) return nullptr;
  return std::unique_ptr<ServiceManager>(new ServiceManager());
}

bool ServiceManager::Exists(const std::string& name) const {
  return RegistryKey::Open(ServiceKeyPath(name), false) != nullptr;
}

bool ServiceManager::Create(const ServiceConfig& config) {
  // An empty name or an existing key is refused, so Create never overwrites a service.
  if (config.name.empty() || Exists(config.name)) return false;
  auto key = RegistryKey::Create(ServiceKeyPath(config.name));
  if (!key || !key->WriteDword("Type", config.type) || !key->WriteDword("Start", config.start_type) ||
      !key->WriteDword("ErrorControl", config.error_control) || !key->WriteString("ImagePath", config.image_path) ||
      !key->WriteString("DisplayName", config.display_name) ||
      !key->WriteString("ObjectName", config.object_name.empty() ? "LocalSystem" : config.object_name))
    return false;
  if (UsesSystemd()) {
    std::ofstream(UnitPath(config.name)) << SystemdUnitText(config);
    // The reload makes systemd read the new unit before it is enabled.
    Systemctl("daemon-reload");
    Systemctl("enable " + config.name + ".service");
  }
  return true;
}

bool ServiceManager::Stop(const std::string& name) {
  if (UsesSystemd()) return Systemctl("stop " + name + ".service");
  auto key = RegistryKey::Open(ServiceKeyPath(name));
  uint32_t pid = 0;
  std::string image_path;
  // Pids 0 and 1 are refused: kill with 0 would signal the whole process group, and 1 is init.
  if (!key || !key->ReadDword(kProcessIdValue, &pid) || pid <= 1 || !key->ReadString("ImagePath", &image_path))
    return false;
  // A recorded process that has ended may have passed its number on: signal it
  // only while it still runs the service's program.
  if (!SameFile("/proc/" + std::to_string(pid) + "/exe", image_path)) return false;
  return ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
}

bool ServiceManager::Delete(const std::string& name) {
  auto services = RegistryKey::Open(kServicesKey);
  // DeleteSubKey refuses a key that has subkeys, so such a service is not removed.
  if (!services || !services->DeleteSubKey(name)) return false;
  if (UsesSystemd()) {
    Systemctl("disable " + name + ".service");
    ::unlink(UnitPath(name).c_str());
    Systemctl("daemon-reload");
  }
  return true;
}

bool ServiceManager::RecordProcessId(const std::string& name, pid_t pid) {
  auto key = RegistryKey::Open(ServiceKeyPath(name));
  return key && key->WriteDword(kProcessIdValue, static_cast<uint32_t>(pid));
}

}  // namespace tolmara::platform
