#include "authmod/module_settings.h"

#include <cstdlib>

#include "common/settings_keys.h"
#include "runtime/vantrel.h"

namespace tolmara::authmod {
namespace {

namespace keys = tolmara::settings;

struct SettingRow {
  const char* section;
  const char* key;
  const char* log_format;
  std::string ModuleSettings::*member;
};

// In reading order. The log names rows 4 to 12 "QuerySQL" though they live in QueryPassSQL.
constexpr SettingRow kRows[] = {
    {keys::kAdoCfg, keys::adocfg::kProvider, "AdoCfg.Provider=%s", &ModuleSettings::provider},
    {keys::kAdoCfg, keys::adocfg::kConnectionString, "AdoCfg.ConnectionString=%s", &ModuleSettings::connection_string},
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
};

constexpr int kDebug = 7;
constexpr int kAdoDefaultTimeout = 15;

}  // namespace

int ModuleSettings::ConnectionTimeout() const {
  return connection_timeout_text.empty() ? kAdoDefaultTimeout : std::atoi(connection_timeout_text.c_str());
}

ModuleSettings ReadModuleSettings() {
  ModuleSettings settings;
  for (const SettingRow& row : kRows) {
    char value[1024] = {};
    if (config_get(row.section, row.key, value) != 0) settings.*row.member = value;
    txtlog(kDebug, "config", row.log_format, value);
  }
  return settings;
}

}  // namespace tolmara::authmod
