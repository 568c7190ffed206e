#include "console/settings_keys.h"

#include <strings.h>

#include <optional>

#include "common/secret_protection.h"
#include "common/settings_keys.h"
#include "console/console_texts.h"

namespace tolmara::console {
namespace {

namespace keys = tolmara::settings;

enum class Form {
  kText,        // a text as it stands
  kNumberText,  // a page text holding a decimal number, stored as a number
  kSwitch,      // a check box, stored as a number
  kSecret,      // the shared secret and its confirmation, stored protected
  kAuthMethod,  // a combo-box index, stored as "pap" or "chap"
};

struct KeyRow {
  const char* section;
  const char* key;
  Form form;
  std::string& (*text)(SettingsPages&);
  int& (*number)(SettingsPages&);
};

#define TEXT(member) [](SettingsPages& p) -> std::string& { return p.member; }, nullptr
#define NUMBER(member) nullptr, [](SettingsPages& p) -> int& { return p.member; }

// In the order a save writes them, which puts a fresh file in the order operators know.
const KeyRow kKeyRows[] = {
    {keys::kRadius, keys::radius::kPort, Form::kNumberText, TEXT(radius.port_text)},
    {keys::kRadius, keys::radius::kShareSecret, Form::kSecret, TEXT(radius.secret)},
    {keys::kRadius, keys::radius::kAuthMethod, Form::kAuthMethod, NUMBER(radius.auth_method)},
    {keys::kAdoCfg, keys::adocfg::kProvider, Form::kText, TEXT(db_conn.provider)},
    {keys::kAdoCfg, keys::adocfg::kConnectionString, Form::kText, TEXT(db_conn.connection_string)},
    {keys::kAdoCfg, keys::adocfg::kConnectionTimeout, Form::kNumberText, TEXT(db_conn.timeout_text)},
    {keys::kAdoCfg, keys::adocfg::kCfgTemplate, Form::kText, TEXT(db_conn.cfg_template)},
    {keys::kQueryPassSQL, keys::query::kUserField, Form::kText, TEXT(sql_query.user_field)},
    {keys::kQueryPassSQL, keys::query::kPassField, Form::kText, TEXT(sql_query.pass_field)},
    {keys::kQueryPassSQL, keys::query::kTableName, Form::kText, TEXT(sql_query.table_name)},
    {keys::kRadius, keys::radius::kGlobalReply, Form::kText, TEXT(radius_class.global_reply)},
    {keys::kRadius, keys::radius::kEnableClass, Form::kSwitch, NUMBER(radius_class.enable_class)},
    {keys::kRadius, keys::radius::kEnableChallenge, Form::kSwitch, NUMBER(radius_class.enable_challenge)},
    {keys::kQueryPassSQL, keys::query::kClassField, Form::kText, TEXT(radius_class.class_field)},
    {keys::kQueryPassSQL, keys::query::kReplyField, Form::kText, TEXT(radius_class.reply_field)},
    {keys::kQueryPassSQL, keys::query::kChallengeField, Form::kText, TEXT(radius_class.challenge_field)},
    {keys::kRadius, keys::radius::kEnableMobile, Form::kSwitch, NUMBER(mobile_and_ip.enable_mobile)},
    {keys::kRadius, keys::radius::kEnableIPAddr, Form::kSwitch, NUMBER(mobile_and_ip.enable_ipaddr)},
    {keys::kQueryPassSQL, keys::query::kMobileField, Form::kText, TEXT(mobile_and_ip.mobile_field)},
    {keys::kQueryPassSQL, keys::query::kIPAddrField, Form::kText, TEXT(mobile_and_ip.ipaddr_field)},
    {keys::kQueryPassSQL, keys::query::kIPMaskField, Form::kText, TEXT(mobile_and_ip.ipmask_field)},
};

#undef TEXT
#undef NUMBER

struct Check {
  bool (*passes)(const SettingsPages&);
  const char* message;
  std::optional<Page> page;  // none: the sheet stays where it is
  int control;
};

bool AllDigits(const std::string& text) { return text.find_first_not_of("0123456789") == std::string::npos; }

const Check kChecks[] = {
    {[](const SettingsPages& p) { return AllDigits(p.radius.port_text); }, texts::kPortFormat, Page::kRadius,
     control::kRadiusPort},
    {[](const SettingsPages& p) {
       const uint32_t port = LeadingUnsigned(p.radius.port_text);
       return port >= 1 && port <= 65535;
     },
     texts::kPortRange, Page::kRadius, control::kRadiusPort},
    {[](const SettingsPages& p) { return p.radius.secret == p.radius.confirm; }, texts::kSecretMismatch, Page::kRadius,
     control::kRadiusSecret},
    {[](const SettingsPages& p) { return !p.sql_query.user_field.empty(); }, texts::kUserFieldEmpty, Page::kSQLQuery,
     control::kSqlUserField},
    {[](const SettingsPages& p) { return !p.sql_query.pass_field.empty(); }, texts::kPassFieldEmpty, Page::kSQLQuery,
     control::kSqlPassField},
    {[](const SettingsPages& p) { return !p.sql_query.table_name.empty(); }, texts::kTableNameEmpty, Page::kSQLQuery,
     control::kSqlTableName},
    {[](const SettingsPages& p) { return !p.db_conn.connection_string.empty(); }, texts::kConnectionStringEmpty,
     std::nullopt, 0},
    {[](const SettingsPages& p) { return LeadingUnsigned(p.db_conn.timeout_text) > 0; }, texts::kTimeoutNotPositive,
     std::nullopt, 0},
};

int AuthIndexOnLoad(const std::string& stored) {
  if (::strcasecmp(stored.c_str(), "chap") == 0) return 1;
  return 0;  // "pap" in any case, and anything unknown
}

const char* AuthMethodText(int index) { return index == 1 ? "chap" : "pap"; }

}  // namespace

void SettingsKeys::LoadSettings() {
  for (const KeyRow& row : kKeyRows) {
    switch (row.form) {
      case Form::kText:
        row.text(pages_) = document_.GetString(row.section, row.key);
        break;
      case Form::kNumberText:
        row.text(pages_) = std::to_string(document_.GetInt(row.section, row.key));
        break;
      case Form::kSwitch:
        row.number(pages_) = static_cast<int>(document_.GetInt(row.section, row.key));
        break;
      case Form::kSecret:
        pages_.radius.secret = UnprotectSecret(document_.GetString(row.section, row.key));
        pages_.radius.confirm = pages_.radius.secret;
        break;
      case Form::kAuthMethod:
        row.number(pages_) = AuthIndexOnLoad(document_.GetString(row.section, row.key));
        break;
    }
  }
}

bool SettingsKeys::IsSettingsModified() {
  if (autostart_.GetAutoStartState() != (pages_.running.autostart != 0)) return true;
  return SettingsDifferFromFile();
}

bool SettingsKeys::SettingsDifferFromFile() {
  for (const KeyRow& row : kKeyRows) {
    const std::string stored = document_.GetString(row.section, row.key);
    bool differs = false;
    switch (row.form) {
      case Form::kText:
        differs = row.text(pages_) != stored;
        break;
      case Form::kNumberText:
        differs = LeadingUnsigned(row.text(pages_)) != LeadingUnsigned(stored);
        break;
      case Form::kSwitch:
        differs = static_cast<uint32_t>(row.number(pages_)) != LeadingUnsigned(stored);
        break;
      case Form::kSecret:
        differs = pages_.radius.secret != pages_.radius.confirm || ProtectSecret(pages_.radius.secret) != stored;
        break;
      case Form::kAuthMethod:
        // Differs unless the file holds exactly what a save would write, so that a
        // stored "CHAP" or "mschap" is rewritten rather than shown and never saved.
        differs = stored != AuthMethodText(row.number(pages_));
        break;
    }
    if (differs) return true;
  }
  return false;
}

bool SettingsKeys::ValuesPassChecks() {
  for (const Check& check : kChecks) {
    if (check.passes(pages_)) continue;
    boxes_.Show(check.message, "", Buttons::kOk);
    if (check.page) {
      sheet_.ActivatePage(*check.page);
      sheet_.FocusControl(check.control);
    }
    return false;
  }
  return true;
}

void SettingsKeys::WriteKeys() {
  for (const KeyRow& row : kKeyRows) {
    switch (row.form) {
      case Form::kText:
        document_.SetString(row.section, row.key, row.text(pages_), true);
        break;
      case Form::kNumberText:
        document_.SetInt(row.section, row.key, LeadingUnsigned(row.text(pages_)), true);
        break;
      case Form::kSwitch:
        document_.SetInt(row.section, row.key, static_cast<uint32_t>(row.number(pages_)), true);
        break;
      case Form::kSecret:
        document_.SetString(row.section, row.key, ProtectSecret(pages_.radius.secret), true);
        break;
      case Form::kAuthMethod:
        document_.SetString(row.section, row.key, AuthMethodText(row.number(pages_)), true);
        break;
    }
  }
}

bool SettingsKeys::ApplySettings() {
  if (!IsSettingsModified()) return true;
  if (!ValuesPassChecks()) return false;
  const bool changed = SettingsDifferFromFile();
  autostart_.SetAutoStart(pages_.running.autostart != 0);
  WriteKeys();
  // A file that cannot be created is not reported and the restart is still offered;
  // a write that failed once the file was open ends the apply with its text.
  const IniSaveResult saved = document_.Save();
  if (saved.status == IniSaveStatus::kWriteFailed) {
    boxes_.Show(saved.error, "", Buttons::kOk);
    return false;
  }
  if (!changed) return true;
  if (boxes_.Show(texts::kRestartQuestion, texts::kCaptionAttention, Buttons::kYesNo) != kIdYes) return true;
  server_.Restart(static_cast<int>(LeadingUnsigned(pages_.radius.port_text)));
  return true;
}

std::vector<std::pair<std::string, std::string>> ConsoleSettingKeys() {
  std::vector<std::pair<std::string, std::string>> written;
  for (const KeyRow& row : kKeyRows) written.emplace_back(row.section, row.key);
  return written;
}

}  // namespace tolmara::console
