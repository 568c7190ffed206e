/*
 * Reads tolmara.ini into a SettingsReading. ReadDaemonSettings reads the port first, then the
 * secret, the auth method, the switches and the global reply, then the table-driven daemon-only
 * settings, the standby connection string and finally [Clients]. Each daemon-only value is checked
 * by the shared schema (Accepts) and then by its row's parser. A bad value becomes a warning and
 * takes the schema default, except ListenAddresses, whose bad value sets fatal. A fatal port or
 * listen address ends reading early, so the later fields keep their defaults.
 */
#include "daemon/daemon_settings.h"

#include <sched.h>
#include <strings.h>

#include <algorithm>

#include "common/secret_protection.h"
#include "common/settings_keys.h"
#include "common/settings_schema.h"
#include "common/section_entries.h"
#include "daemon/utf8_text.h"
#include "runtime/vantrel.h"

namespace tolmara::daemon {
namespace {

namespace keys = tolmara::settings::radius;
using tolmara::settings::kRadius;

// The value of Radius/KEY; a missing key and an empty value both read as empty.
std::string RadiusValue(const std::string& path, const char* key) {
  // Zero-filled, so the result is empty unless config_file_get writes a value into it.
  char value[1024] = {};
  config_file_get(path.c_str(), kRadius, key, value);
  return value;
}

using tolmara::settings::NumberOf;
using tolmara::settings::SettingOf;

bool ParsePort(const std::string& text, int* port) {
  // NumberOf applies Radius/Port's range from the schema; on failure *port is left as it was.
  const std::optional<long> number = NumberOf(SettingOf(kRadius, keys::kPort), text);
  if (number) *port = static_cast<int>(*number);
  return number.has_value();
}

using tolmara::settings::WordIndexOf;

// A level is its number 0..7 or its name in the log ("info", "DEBUG"), whose
// place among the row's words is its number.
bool ParseLogLevel(const std::string& text, DaemonSettings* settings) {
  const tolmara::settings::SettingRow& row = SettingOf(kRadius, keys::kLogLevel);
  // A number is tried first, so "6" is taken as level 6 and only a non-number such as "info" goes
  // to the word lookup; the comma expression assigns the level and returns true.
  if (const auto number = NumberOf(row, text)) return settings->log_level = static_cast<int>(*number), true;
  const std::optional<int> named = WordIndexOf(row, text);
  if (named) settings->log_level = *named;
  return named.has_value();
}

// Bytes; 0 lets the day's file grow without limit.
bool ParseLogMaxSize(const std::string& text, DaemonSettings* settings) {
  const auto number = NumberOf(SettingOf(kRadius, keys::kLogMaxSize), text);
  if (number) settings->log_max_size = static_cast<int>(*number);
  return number.has_value();
}

// The rules in the order of the row's words: auto, yes, no.
bool ParseSignatureRule(const std::string& text, DaemonSettings* settings) {
  // This array must follow the schema row's word order (auto, yes, no): index 1, "yes", gives
  // kAlways, so reordering either list swaps the rules.
  constexpr SignatureRule kRules[] = {SignatureRule::kAuto, SignatureRule::kAlways, SignatureRule::kNever};
  const std::optional<int> index = WordIndexOf(SettingOf(kRadius, keys::kRequireMessageAuthenticator), text);
  if (index) settings->require_message_authenticator = kRules[*index];
  return index.has_value();
}

// A whole number within the range of Radius/KEY, into FIELD.
template <const char* key, int DaemonSettings::*field>
bool ParseRadiusNumber(const std::string& text, DaemonSettings* settings) {
  // Each instantiation binds one key and one int field through a pointer to member, so the table
  // needs no hand-written parser per number.
  const auto number = NumberOf(SettingOf(kRadius, key), text);
  if (number) settings->*field = static_cast<int>(*number);
  return number.has_value();
}

// The processors this process may run on.
int Cores() {
  cpu_set_t usable;
  // If the affinity cannot be read, one thread is assumed.
  if (::sched_getaffinity(0, sizeof usable, &usable) != 0) return 1;
  // Kept within 1 and the Threads row's maximum: if that maximum were 16, a machine with 48 usable
  // processors would get 16.
  return std::clamp(CPU_COUNT(&usable), 1, static_cast<int>(SettingOf(kRadius, keys::kThreads).max));
}

// Worker threads: a count, or "cores" for one per processor this process may use.
bool ParseThreads(const std::string& text, DaemonSettings* settings) {
  const tolmara::settings::SettingRow& row = SettingOf(kRadius, keys::kThreads);
  // Any word the row accepts means "one per processor"; it is checked before any number.
  if (WordIndexOf(row, text)) return settings->threads = Cores(), true;
  const auto number = NumberOf(row, text);
  if (number) settings->threads = static_cast<int>(*number);
  return number.has_value();
}

bool ParseListenAddresses(const std::string& text, DaemonSettings* settings) {
  // An unparsable list leaves the default addresses in place and returns false.
  auto addresses = tolmara::settings::ParseAddressList(text);
  if (addresses) settings->listen_addresses = std::move(*addresses);
  return addresses.has_value();
}

bool ParseCommandTimeout(const std::string& text, DaemonSettings* settings) {
  // CommandTimeout lives in section AdoCfg rather than Radius, so it cannot use ParseRadiusNumber.
  const auto seconds = NumberOf(SettingOf(tolmara::settings::kAdoCfg, tolmara::settings::adocfg::kCommandTimeout), text);
  if (seconds) settings->command_timeout = static_cast<int>(*seconds);
  return seconds.has_value();
}

// The daemon's own settings beyond the console's keys: a missing or empty value
// takes the table's default, a bad one is reported and takes the default too.
struct DaemonOnlySetting {
  const char* section;
  const char* key;
  bool (*parse)(const std::string& text, DaemonSettings* settings);
  // A bad value stops the start rather than taking the default: the default
  // listens on every address, which an operator who narrowed it did not want.
  bool bad_is_fatal = false;
};

// The rows are read and listed in in_force in this order; ListenAddresses comes first, so if its
// value is fatal, no other row is read or recorded.
constexpr DaemonOnlySetting kDaemonOnlySettings[] = {
    {kRadius, keys::kListenAddresses, ParseListenAddresses, true},
    {kRadius, keys::kRequireMessageAuthenticator, ParseSignatureRule},
    {kRadius, keys::kLogLevel, ParseLogLevel},
    {kRadius, keys::kLogMaxSize, ParseLogMaxSize},
    {kRadius, keys::kLogKeptParts, ParseRadiusNumber<keys::kLogKeptParts, &DaemonSettings::log_kept_parts>},
    {kRadius, keys::kLogLinesPerSource,
     ParseRadiusNumber<keys::kLogLinesPerSource, &DaemonSettings::log_lines_per_source>},
    {kRadius, keys::kLogSourceInterval,
     ParseRadiusNumber<keys::kLogSourceInterval, &DaemonSettings::log_source_interval>},
    {kRadius, keys::kWrongCodesAllowed, ParseRadiusNumber<keys::kWrongCodesAllowed, &DaemonSettings::wrong_codes_allowed>},
    {kRadius, keys::kWrongPasswordsAllowed,
     ParseRadiusNumber<keys::kWrongPasswordsAllowed, &DaemonSettings::wrong_passwords_allowed>},
    {kRadius, keys::kWrongAnswerWindow, ParseRadiusNumber<keys::kWrongAnswerWindow, &DaemonSettings::wrong_answer_window>},
    {kRadius, keys::kLockoutSeconds, ParseRadiusNumber<keys::kLockoutSeconds, &DaemonSettings::lockout_seconds>},
    {kRadius, keys::kThreads, ParseThreads},
    {tolmara::settings::kAdoCfg, tolmara::settings::adocfg::kCommandTimeout, ParseCommandTimeout},
};

void ReadDaemonOnlySettings(const std::string& path, SettingsReading* reading) {
  for (const DaemonOnlySetting& row : kDaemonOnlySettings) {
    const tolmara::settings::SettingRow& setting = SettingOf(row.section, row.key);
    char value[1024] = {};
    config_file_get(path.c_str(), row.section, row.key, value);
    std::string text = value;
    const std::string name = std::string(row.section) + "/" + row.key;
    // An empty value skips this check and goes straight to the default. A value counts as bad when
    // the schema refuses it or when the parser fails.
    if (!text.empty() && !(tolmara::settings::Accepts(setting, text) && row.parse(text, &reading->settings))) {
      if (row.bad_is_fatal) {
        // Ends at once: later rows keep their defaults and nothing more is added to in_force.
        reading->fatal = tolmara::settings::Refusal(setting, text);
        return;
      }
      reading->warnings.push_back(tolmara::settings::Refusal(setting, text) + "; taken as " + setting.default_text);
      // Clearing the text sends it through the default branch below, so in_force shows the default
      // that is actually used.
      text.clear();
    }
    if (text.empty()) {
      text = setting.default_text;
      // The parser's result for the default text is not checked.
      row.parse(text, &reading->settings);
    }
    // For example "Radius/LogLevel = 6", one line per table row.
    reading->in_force.push_back(name + " = " + text);
  }
}

void ReadClients(const std::string& path, SettingsReading* reading) {
  const tolmara::settings::SectionEntries section = tolmara::settings::ReadSectionEntries(path, tolmara::settings::kClients);
  // The default ClientList::Everyone() stays in place.
  if (!section.found) {
    reading->warnings.push_back("no [Clients] section: requests from every address are answered");
    return;
  }
  std::vector<AddressRange> ranges;
  for (const auto& [key, value] : section.entries) {
    // Entries that do not parse are reported and skipped; the valid ones are still used.
    if (const std::optional<AddressRange> range = AddressRange::Parse(value)) ranges.push_back(*range);
    else reading->warnings.push_back(tolmara::settings::ClientEntryProblem(key, value));
  }
  if (section.later_sections > 0)
    reading->warnings.push_back("[Clients] stands more than once; only the first one is read");
  // The warning reflects that an empty Only list admits no source.
  if (ranges.empty()) reading->warnings.push_back("[Clients] lists no address: every request is dropped");
  reading->settings.clients = ClientList::Only(std::move(ranges));
}

// A switch is "0" or "1"; anything else is reported and counts as off.
bool ReadSwitch(const std::string& path, const char* key, SettingsReading* reading) {
  const std::string text = RadiusValue(path, key);
  // Only "1" turns a switch on; "yes" or "on" produces a warning and reads as off.
  if (text == "1") return true;
  if (!text.empty() && text != "0")
    reading->warnings.push_back(std::string("Radius/") + key + " is \"" + text + "\", not 0 or 1; taken as 0");
  return false;
}

AuthMethod ReadAuthMethod(const std::string& path, SettingsReading* reading) {
  const std::string text = RadiusValue(path, keys::kAuthMethod);
  // Case-insensitive, so "CHAP" also selects chap; an empty value falls to pap without a warning.
  if (::strcasecmp(text.c_str(), "chap") == 0) return AuthMethod::kChap;
  if (!text.empty() && ::strcasecmp(text.c_str(), "pap") != 0)
    reading->warnings.push_back("Radius/AuthMethod is \"" + text + "\", neither pap nor chap; taken as pap");
  return AuthMethod::kPap;
}

}  // namespace

// The fixed Radius keys come first, then the table rows in table order, then the standby
// connection string.
std::vector<std::pair<std::string, std::string>> DaemonSettingKeys() {
  std::vector<std::pair<std::string, std::string>> read;
  for (const char* key : {keys::kPort, keys::kShareSecret, keys::kAuthMethod, keys::kEnableClass, keys::kEnableChallenge,
                          keys::kEnableMobile, keys::kEnableIPAddr, keys::kGlobalReply})
    read.emplace_back(kRadius, key);
  for (const DaemonOnlySetting& row : kDaemonOnlySettings) read.emplace_back(row.section, row.key);
  read.emplace_back(tolmara::settings::kAdoCfg, tolmara::settings::adocfg::kStandbyConnectionString);
  return read;
}

std::string WeakSecretWarning(const std::string& secret) {
  constexpr size_t kStrongSecretSize = 16;
  // Checked before the length test, so the demo secret gets its own message.
  if (secret == "testing123")
    return "Radius/ShareSecret is the demo secret of the README: anyone who can reach the port can sign requests; "
           "set a secret of your own, 16 characters or more";
  // An empty secret gets no warning here; ReadDaemonSettings reports that case itself.
  if (!secret.empty() && secret.size() < kStrongSecretSize)
    return "Radius/ShareSecret is shorter than 16 characters: one answer lets it be guessed offline; set a longer one";
  return {};
}

SettingsReading ReadDaemonSettings(const std::string& path) {
  SettingsReading reading;
  DaemonSettings& settings = reading.settings;
  const std::string port_text = RadiusValue(path, keys::kPort);
  // The port is the only field whose failure stops the reading before anything else is read.
  if (!ParsePort(port_text, &settings.port)) {
    reading.fatal = "Radius/Port is \"" + port_text + "\", not " + SettingOf(kRadius, keys::kPort).expected;
    return reading;
  }
  const std::string stored_secret = RadiusValue(path, keys::kShareSecret);
  settings.shared_secret = UnprotectSecret(stored_secret);
  // When unprotecting yields nothing, only "empty" is reported; a non-empty result whose stored
  // text is not in protected form gets kSecretNotProtected, which CheckInstallation matches by
  // text.
  if (settings.shared_secret.empty()) reading.warnings.push_back("Radius/ShareSecret is empty");
  else if (!IsProtectedForm(stored_secret)) reading.warnings.push_back(kSecretNotProtected);
  settings.auth_method = ReadAuthMethod(path, &reading);
  settings.enable_class = ReadSwitch(path, keys::kEnableClass, &reading);
  settings.enable_challenge = ReadSwitch(path, keys::kEnableChallenge, &reading);
  settings.enable_mobile = ReadSwitch(path, keys::kEnableMobile, &reading);
  settings.enable_ip_address = ReadSwitch(path, keys::kEnableIPAddr, &reading);
  // A prompt longer than the reader's line is cut there; never within a character.
  settings.global_reply = std::string(WithoutBrokenEnd(RadiusValue(path, keys::kGlobalReply)));
  ReadDaemonOnlySettings(path, &reading);
  // A fatal ListenAddresses value skips the standby string and [Clients].
  if (!reading.fatal.empty()) return reading;
  char standby[1024] = {};
  config_file_get(path.c_str(), tolmara::settings::kAdoCfg, tolmara::settings::adocfg::kStandbyConnectionString,
                  standby);
  // Only whether the string is empty matters here; its contents are not examined.
  settings.has_standby = standby[0] != '\0';
  ReadClients(path, &reading);
  return reading;
}

}  // namespace tolmara::daemon
