// What the daemon reads from tolmara.ini at start; it is never told to reload.
#pragma once
#include <string>
#include <vector>

namespace tolmara::daemon {

enum class AuthMethod { kPap, kChap };

struct DaemonSettings {
  int port = 0;
  std::string shared_secret;
  AuthMethod auth_method = AuthMethod::kPap;
  bool enable_class = false;
  bool enable_challenge = false;
  bool enable_mobile = false;
  bool enable_ip_address = false;
  std::string global_reply;
};

struct SettingsReading {
  DaemonSettings settings;
  std::vector<std::string> warnings;  // values replaced by a safe choice
  std::string fatal;                  // non-empty: the daemon cannot start
};

// Reads section Radius through the runtime library's stored settings path.
SettingsReading ReadDaemonSettings();

}  // namespace tolmara::daemon
