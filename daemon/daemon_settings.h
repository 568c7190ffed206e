// What the daemon reads from tolmara.ini at start; it is never told to reload.
#pragma once
#include <string>
#include <vector>

#include "common/address_settings.h"
#include "common/settings_keys.h"
#include "common/settings_schema.h"
#include "daemon/client_list.h"

namespace tolmara::daemon {

enum class AuthMethod { kPap, kChap };

// When a request must carry a Message-Authenticator.
enum class SignatureRule {
  kAuto,    // once its client has sent a valid one
  kAlways,
  kNever,   // checked when present, never required
};

// The default of Radius/KEY, a number, from the settings table.
inline int Default(const char* key) {
  return static_cast<int>(settings::DefaultNumberOf(settings::SettingOf(settings::kRadius, key)));
}

// What ReadDaemonSettings made of the file; before, the settings table's defaults.
struct DaemonSettings {
  int port = 0;
  std::vector<IpAddress> listen_addresses =
      *settings::ParseAddressList(settings::SettingOf(settings::kRadius, settings::radius::kListenAddresses).default_text);
  std::string shared_secret;
  AuthMethod auth_method = AuthMethod::kPap;
  bool enable_class = false;
  bool enable_challenge = false;
  bool enable_mobile = false;
  bool enable_ip_address = false;
  std::string global_reply;
  SignatureRule require_message_authenticator = SignatureRule::kAuto;
  int log_level = Default(settings::radius::kLogLevel);
  int log_max_size = Default(settings::radius::kLogMaxSize);  // bytes a day's file never grows past; 0: no limit
  ClientList clients = ClientList::Everyone();
  int log_kept_parts = Default(settings::radius::kLogKeptParts);  // a full day's file is set aside as one of these
  int log_lines_per_source = Default(settings::radius::kLogLinesPerSource);  // reject lines before they are counted
  int log_source_interval = Default(settings::radius::kLogSourceInterval);   // seconds
  int wrong_codes_allowed = Default(settings::radius::kWrongCodesAllowed);   // per user within the window
  int wrong_passwords_allowed = Default(settings::radius::kWrongPasswordsAllowed);
  int wrong_answer_window = Default(settings::radius::kWrongAnswerWindow);  // seconds
  int lockout_seconds = Default(settings::radius::kLockoutSeconds);
  int threads = Default(settings::radius::kThreads);  // worker threads, each with its own module instance
  // Seconds: the deadline of a request's lookups.
  int command_timeout = static_cast<int>(settings::DefaultNumberOf(
      settings::SettingOf(settings::kAdoCfg, settings::adocfg::kCommandTimeout)));
  bool has_standby = false;  // AdoCfg/StandbyConnectionString names one: a slow request is run again
};

struct SettingsReading {
  DaemonSettings settings;
  std::vector<std::string> warnings;  // values replaced by a safe choice
  std::vector<std::string> in_force;  // "Radius/LogLevel = 6" for each daemon-only setting, for the log
  std::string fatal;                  // non-empty: the daemon cannot start
};

// The warning for a ShareSecret written in the clear: answers would be signed with garbage.
inline constexpr char kSecretNotProtected[] =
    "Radius/ShareSecret does not decode as a protected value (written in the clear?); "
    "put the output of tolmarad --protect-secret there, or set it in the console";

// Reads section Radius and the client list from the settings file PATH.
SettingsReading ReadDaemonSettings(const std::string& path);

// Why SECRET is too weak to keep strangers from signing requests (the demo's
// well-known one, or fewer than 16 characters, which one answer lets anyone
// try offline); empty for a strong one. The secret itself is never named.
std::string WeakSecretWarning(const std::string& secret);

// The section and key of each entry ReadDaemonSettings reads, [Clients] aside.
std::vector<std::pair<std::string, std::string>> DaemonSettingKeys();

}  // namespace tolmara::daemon
