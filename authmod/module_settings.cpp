/*
 * Reads the module's settings entries into a ModuleSettings through one table of rows, each naming
 * its section, key, log format and the member it fills. ReadModuleSettings walks the table in
 * order and logs every entry, found or not, hiding passwords in connection strings.
 * ModuleSettingKeys lists the same rows so tests can match them against the shared settings table.
 * The two timeout accessors turn their stored text into seconds.
 */
#include "authmod/module_settings.h"

#include <algorithm>
#include <cstdlib>

#include "common/settings_schema.h"
#include "common/settings_keys.h"
#include "runtime/blanks.h"
#include "runtime/vantrel.h"

namespace tolmara::authmod {
namespace {

namespace keys = tolmara::settings;

struct SettingRow {
  const char* section;
  const char* key;
  const char* log_format;
  // A member pointer into ModuleSettings, so one loop can fill every field.
  std::string ModuleSettings::*member;
  bool holds_password = false;  // logged through RedactedConnectionString
};

// In reading order. The log names rows 4 to 12 "QuerySQL" though they live in QueryPassSQL.
constexpr SettingRow kRows[] = {
    {keys::kAdoCfg, keys::adocfg::kProvider, "AdoCfg.Provider=%s", &ModuleSettings::provider},
    {keys::kAdoCfg, keys::adocfg::kConnectionString, "AdoCfg.ConnectionString=%s", &ModuleSettings::connection_string,
     true},
    {keys::kAdoCfg, keys::adocfg::kConnectionTimeout, "AdoCfg.ConnectionTimeout=%s",
     &ModuleSettings::connection_timeout_text},
    {keys::kQueryPassSQL, keys::query::kUserField, "QuerySQL.UserField=%s", &ModuleSettings::user_field},
    {keys::kQueryPassSQL, keys::query::kPassField, "QuerySQL.PassField=%s", &ModuleSettings::pass_field},
    {keys::kQueryPassSQL, keys::query::kClassField, "QuerySQL.ClassField=%s", &ModuleSettings::class_field},
    {keys::kQueryPassSQL, keys::query::kReplyField, "QuerySQL.ReplyField=%s", &ModuleSettings::reply_field},
    {keys::kQueryPassSQL, keys::query::kChallengeField, "QuerySQL.ChallengeField=%s", &ModuleSettings::challenge_field},
    {keys::kQueryPassSQL, keys::query::kMobileField, "QuerySQL.MobileField=%s", &ModuleSettings::mobile_field},
    {keys::kQueryPassSQL, keys::query::kIPAddrField, "QuerySQL.IPAddrField=%s", &ModuleSettings::ipaddr_field},
    {keys::kQueryPassSQL, keys::query::kIPMaskField, "QuerySQL.IPMaskField=%s", &ModuleSettings::ipmask_field},
    {keys::kQueryPassSQL, keys::query::kTableName, "QuerySQL.TableName=%s", &ModuleSettings::table_name},
    {keys::kQueryPassSQL, keys::query::kCustomQuery, "QueryPassSQL.CustomQuery=%s", &ModuleSettings::custom_query},
    {keys::kQueryPassSQL, keys::query::kDefaultQuery, "QueryPassSQL.DefaultQuery=%s", &ModuleSettings::default_query},
    {keys::kAdoCfg, keys::adocfg::kCommandTimeout, "AdoCfg.CommandTimeout=%s", &ModuleSettings::command_timeout_text},
    {keys::kAdoCfg, keys::adocfg::kStandbyConnectionString, "AdoCfg.StandbyConnectionString=%s",
     &ModuleSettings::standby_connection_string, true},
};

}  // namespace

int ModuleSettings::ConnectionTimeout() const {
  // Follows atoi: "abc" gives 0, " 12s" gives 12 and "-3" gives -3; only empty text falls through
  // to the default.
  if (!connection_timeout_text.empty()) return std::atoi(connection_timeout_text.c_str());
  return static_cast<int>(tolmara::settings::DefaultNumberOf(
      tolmara::settings::SettingOf(keys::kAdoCfg, keys::adocfg::kConnectionTimeout)));
}

int ModuleSettings::CommandTimeout() const {
  const auto& row = tolmara::settings::SettingOf(keys::kAdoCfg, keys::adocfg::kCommandTimeout);
  // Unlike ConnectionTimeout, text that NumberOf rejects falls back to the table's default instead
  // of becoming 0.
  return static_cast<int>(tolmara::settings::NumberOf(row, command_timeout_text).value_or(DefaultNumberOf(row)));
}

std::vector<std::pair<std::string, std::string>> ModuleSettingKeys() {
  std::vector<std::pair<std::string, std::string>> read;
  // Uses the same table and order that ReadModuleSettings reads.
  for (const SettingRow& row : kRows) read.emplace_back(row.section, row.key);
  return read;
}

ModuleSettings ReadModuleSettings() {
  ModuleSettings settings;
  for (const SettingRow& row : kRows) {
    // Zeroed for each row, so an entry config_get does not find is logged as empty and leaves its
    // member empty.
    char value[1024] = {};
    if (config_get(row.section, row.key, value) != 0) settings.*row.member = value;
    // Rows marked holds_password are logged through RedactedConnectionString, so PWD=hunter2
    // appears as PWD=***.
    txtlog(TXTLOG_DEBUG, "config", row.log_format, row.holds_password ? RedactedConnectionString(value).c_str() : value);
  }
  return settings;
}

}  // namespace tolmara::authmod
