// What the daemon reads from tolmara.ini at start; it is never told to reload.
#pragma once
#include <string>
#include <vector>

#include "daemon/client_list.h"

namespace tolmara::daemon {

enum class AuthMethod { kPap, kChap };

// When a request must carry a Message-Authenticator.
enum class SignatureRule {
  kAuto,    // once its client has sent a valid one
  kAlways,
  kNever,   // checked when present, never required
};

struct DaemonSettings {
  int port = 0;
  std::string shared_secret;
  AuthMethod auth_method = AuthMethod::kPap;
  bool enable_class = false;
  bool enable_challenge = false;
  bool enable_mobile = false;
  bool enable_ip_address = false;
  std::string global_reply;
  SignatureRule require_message_authenticator = SignatureRule::kAuto;
  int log_level = 6;
  int log_max_size = 100 * 1024 * 1024;  // wrap point of a day's file: it never grows past this
  ClientList clients = ClientList::Everyone();
  int threads = 1;  // worker threads, each with its own module instance
  int command_timeout = 3;  // seconds: the deadline of a request's lookups (AdoCfg/CommandTimeout)
  bool has_standby = false;  // AdoCfg/StandbyConnectionString names one: a slow request is run again
};

inline constexpr int kMostThreads = 256;

struct SettingsReading {
  DaemonSettings settings;
  std::vector<std::string> warnings;  // values replaced by a safe choice
  std::vector<std::string> in_force;  // "Radius/LogLevel = 6" for each daemon-only setting, for the log
  std::string fatal;                  // non-empty: the daemon cannot start
};

// Reads section Radius and the client list from the settings file PATH.
SettingsReading ReadDaemonSettings(const std::string& path);

}  // namespace tolmara::daemon
