#include "daemon/daemon_settings.h"

#include <sched.h>
#include <strings.h>

#include <algorithm>

#include "common/command_timeout.h"
#include "common/secret_protection.h"
#include "common/settings_keys.h"
#include "daemon/settings_section.h"
#include "runtime/vantrel.h"

namespace tolmara::daemon {
namespace {

namespace keys = tolmara::settings::radius;
using tolmara::settings::kRadius;

// The value of Radius/KEY; a missing key and an empty value both read as empty.
std::string RadiusValue(const std::string& path, const char* key) {
  char value[1024] = {};
  config_file_get(path.c_str(), kRadius, key, value);
  return value;
}

bool ParseNumber(const std::string& text, long long highest, long long* number) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *number = std::stoll(text);
  return *number <= highest;
}

bool ParsePort(const std::string& text, int* port) {
  long long number = 0;
  if (!ParseNumber(text, 65535, &number) || number < 1) return false;
  *port = static_cast<int>(number);
  return true;
}

// A level is its number 0..7 or its name in the log ("info", "DEBUG").
bool ParseLogLevel(const std::string& text, DaemonSettings* settings) {
  long long number = 0;
  if (ParseNumber(text, 7, &number)) return settings->log_level = static_cast<int>(number), true;
  const int named = txtlog_str_level(text.c_str());
  if (named == 0 && ::strcasecmp(text.c_str(), "EMERG") != 0) return false;
  settings->log_level = named;
  return true;
}

// Bytes; 0 lets the day's file grow without limit.
bool ParseLogMaxSize(const std::string& text, DaemonSettings* settings) {
  long long number = 0;
  if (!ParseNumber(text, 0x7FFFFFFF, &number)) return false;
  settings->log_max_size = static_cast<int>(number);
  return true;
}

bool ParseSignatureRule(const std::string& text, DaemonSettings* settings) {
  const struct {
    const char* text;
    SignatureRule rule;
  } choices[] = {{"auto", SignatureRule::kAuto}, {"yes", SignatureRule::kAlways}, {"no", SignatureRule::kNever}};
  for (const auto& choice : choices)
    if (::strcasecmp(text.c_str(), choice.text) == 0) return settings->require_message_authenticator = choice.rule, true;
  return false;
}

// The processors this process may run on.
int Cores() {
  cpu_set_t usable;
  if (::sched_getaffinity(0, sizeof usable, &usable) != 0) return 1;
  return std::clamp(CPU_COUNT(&usable), 1, kMostThreads);
}

// Worker threads: a count, or "cores" for one per processor this process may use.
bool ParseThreads(const std::string& text, DaemonSettings* settings) {
  long long number = 0;
  if (::strcasecmp(text.c_str(), "cores") == 0) return settings->threads = Cores(), true;
  if (!ParseNumber(text, kMostThreads, &number) || number < 1) return false;
  settings->threads = static_cast<int>(number);
  return true;
}

bool ParseCommandTimeout(const std::string& text, DaemonSettings* settings) {
  const int seconds = tolmara::settings::ParseCommandTimeout(text);
  if (seconds == 0) return false;
  settings->command_timeout = seconds;
  return true;
}

// The daemon's own settings beyond the console's keys: a missing or empty value
// takes the default, a bad one is reported and takes the default too.
struct DaemonOnlySetting {
  const char* section;
  const char* key;
  const char* default_text;
  const char* expected;  // what a good value is, for the warning
  bool (*parse)(const std::string& text, DaemonSettings* settings);
};

constexpr DaemonOnlySetting kDaemonOnlySettings[] = {
    {kRadius, keys::kRequireMessageAuthenticator, "auto", "auto, yes or no", ParseSignatureRule},
    {kRadius, keys::kLogLevel, "6", "a level from 0 to 7 or its name", ParseLogLevel},
    {kRadius, keys::kLogMaxSize, "104857600", "a byte count from 0 to 2147483647", ParseLogMaxSize},
    // One worker, by measurement: bench/radius_threads.sh found more workers slower on
    // SQLite and on a MariaDB server sharing the machine. A worker held in the database
    // is replaced after 250 ms whatever the count; a network database far away wants more.
    {kRadius, keys::kThreads, "1", "a number from 1 to 256 or cores", ParseThreads},
    {tolmara::settings::kAdoCfg, tolmara::settings::adocfg::kCommandTimeout, "3", "a number of seconds from 1 to 20",
     ParseCommandTimeout},
};

void ReadDaemonOnlySettings(const std::string& path, SettingsReading* reading) {
  for (const DaemonOnlySetting& row : kDaemonOnlySettings) {
    char value[1024] = {};
    config_file_get(path.c_str(), row.section, row.key, value);
    std::string text = value;
    const std::string name = std::string(row.section) + "/" + row.key;
    if (!text.empty() && !row.parse(text, &reading->settings)) {
      reading->warnings.push_back(name + " is \"" + text + "\", not " + row.expected + "; taken as " +
                                  row.default_text);
      text.clear();
    }
    if (text.empty()) {
      text = row.default_text;
      row.parse(text, &reading->settings);
    }
    reading->in_force.push_back(name + " = " + text);
  }
}

void ReadClients(const std::string& path, SettingsReading* reading) {
  const SectionEntries section = ReadSectionEntries(path, tolmara::settings::kClients);
  if (!section.found) {
    reading->warnings.push_back("no [Clients] section: requests from every address are answered");
    return;
  }
  std::vector<AddressRange> ranges;
  for (const auto& [key, value] : section.entries) {
    AddressRange range{};
    if (ParseAddressRange(value, &range)) ranges.push_back(range);
    else reading->warnings.push_back("Clients/" + key + " is \"" + value + "\", not an IPv4 address or range; left out");
  }
  if (ranges.empty()) reading->warnings.push_back("[Clients] lists no address: every request is dropped");
  reading->settings.clients = ClientList::Only(std::move(ranges));
}

// A switch is "0" or "1"; anything else is reported and counts as off.
bool ReadSwitch(const std::string& path, const char* key, SettingsReading* reading) {
  const std::string text = RadiusValue(path, key);
  if (text == "1") return true;
  if (!text.empty() && text != "0")
    reading->warnings.push_back(std::string("Radius/") + key + " is \"" + text + "\", not 0 or 1; taken as 0");
  return false;
}

AuthMethod ReadAuthMethod(const std::string& path, SettingsReading* reading) {
  const std::string text = RadiusValue(path, keys::kAuthMethod);
  if (::strcasecmp(text.c_str(), "chap") == 0) return AuthMethod::kChap;
  if (!text.empty() && ::strcasecmp(text.c_str(), "pap") != 0)
    reading->warnings.push_back("Radius/AuthMethod is \"" + text + "\", neither pap nor chap; taken as pap");
  return AuthMethod::kPap;
}

}  // namespace

SettingsReading ReadDaemonSettings(const std::string& path) {
  SettingsReading reading;
  DaemonSettings& settings = reading.settings;
  const std::string port_text = RadiusValue(path, keys::kPort);
  if (!ParsePort(port_text, &settings.port)) {
    reading.fatal = "Radius/Port is \"" + port_text + "\", not a port number from 1 to 65535";
    return reading;
  }
  settings.shared_secret = UnprotectSecret(RadiusValue(path, keys::kShareSecret));
  if (settings.shared_secret.empty()) reading.warnings.push_back("Radius/ShareSecret is empty");
  settings.auth_method = ReadAuthMethod(path, &reading);
  settings.enable_class = ReadSwitch(path, keys::kEnableClass, &reading);
  settings.enable_challenge = ReadSwitch(path, keys::kEnableChallenge, &reading);
  settings.enable_mobile = ReadSwitch(path, keys::kEnableMobile, &reading);
  settings.enable_ip_address = ReadSwitch(path, keys::kEnableIPAddr, &reading);
  settings.global_reply = RadiusValue(path, keys::kGlobalReply);
  ReadDaemonOnlySettings(path, &reading);
  char standby[1024] = {};
  config_file_get(path.c_str(), tolmara::settings::kAdoCfg, tolmara::settings::adocfg::kStandbyConnectionString,
                  standby);
  settings.has_standby = standby[0] != '\0';
  ReadClients(path, &reading);
  return reading;
}

}  // namespace tolmara::daemon
