#include "daemon/daemon_settings.h"

#include <strings.h>

#include "common/secret_protection.h"
#include "common/settings_keys.h"
#include "runtime/vantrel.h"

namespace tolmara::daemon {
namespace {

namespace keys = tolmara::settings::radius;
using tolmara::settings::kRadius;

// The value of Radius/KEY; a missing key and an empty value both read as empty.
std::string RadiusValue(const char* key) {
  char value[1024] = {};
  config_get(kRadius, key, value);
  return value;
}

bool ParsePort(const std::string& text, int* port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *port = std::stoi(text);
  return *port >= 1 && *port <= 65535;
}

// A switch is "0" or "1"; anything else is reported and counts as off.
bool ReadSwitch(const char* key, SettingsReading* reading) {
  const std::string text = RadiusValue(key);
  if (text == "1") return true;
  if (!text.empty() && text != "0")
    reading->warnings.push_back(std::string("Radius/") + key + " is \"" + text + "\", not 0 or 1; taken as 0");
  return false;
}

AuthMethod ReadAuthMethod(SettingsReading* reading) {
  const std::string text = RadiusValue(keys::kAuthMethod);
  if (::strcasecmp(text.c_str(), "chap") == 0) return AuthMethod::kChap;
  if (!text.empty() && ::strcasecmp(text.c_str(), "pap") != 0)
    reading->warnings.push_back("Radius/AuthMethod is \"" + text + "\", neither pap nor chap; taken as pap");
  return AuthMethod::kPap;
}

}  // namespace

SettingsReading ReadDaemonSettings() {
  SettingsReading reading;
  DaemonSettings& settings = reading.settings;
  const std::string port_text = RadiusValue(keys::kPort);
  if (!ParsePort(port_text, &settings.port)) {
    reading.fatal = "Radius/Port is \"" + port_text + "\", not a port number from 1 to 65535";
    return reading;
  }
  settings.shared_secret = UnprotectSecret(RadiusValue(keys::kShareSecret));
  if (settings.shared_secret.empty()) reading.warnings.push_back("Radius/ShareSecret is empty");
  settings.auth_method = ReadAuthMethod(&reading);
  settings.enable_class = ReadSwitch(keys::kEnableClass, &reading);
  settings.enable_challenge = ReadSwitch(keys::kEnableChallenge, &reading);
  settings.enable_mobile = ReadSwitch(keys::kEnableMobile, &reading);
  settings.enable_ip_address = ReadSwitch(keys::kEnableIPAddr, &reading);
  settings.global_reply = RadiusValue(keys::kGlobalReply);
  return reading;
}

}  // namespace tolmara::daemon
