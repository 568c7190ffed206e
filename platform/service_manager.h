// The service control manager: services are registry keys under
// SYSTEM\CurrentControlSet\Services\<name> with the values Windows keeps there.
// On the system hive, where systemd runs, a service is also a systemd unit.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tolmara::platform {

inline constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";

struct ServiceConfig {
  std::string name;
  std::string display_name;
  uint32_t type = 0x20;        // a Win32 service that can share its process
  uint32_t start_type = 2;     // automatic
  uint32_t error_control = 1;  // normal
  std::string image_path;
  std::string object_name;     // empty: the local system account
};

// The unit that starts the service program at boot and speaks to it through NOTIFY_SOCKET.
std::string SystemdUnitText(const ServiceConfig& config);

class ServiceManager {
 public:
  // Needs write access to the services key, as opening the manager with full
  // access needs administrator rights.
  static std::unique_ptr<ServiceManager> Open();

  bool Exists(const std::string& name) const;
  // Fails when the service exists already.
  bool Create(const ServiceConfig& config);
  // The stop control: systemctl stop for a unit, else SIGTERM to the process that
  // the running service recorded.
  bool Stop(const std::string& name);
  bool Delete(const std::string& name);

  // Kept by the running service program so that the stop control can reach it.
  static bool RecordProcessId(const std::string& name, pid_t pid);

 private:
  ServiceManager() = default;
};

}  // namespace tolmara::platform
