/*
 * Maps each settings-sheet value to its key in the ini document. Loading fills the pages from the
 * file, comparing decides whether anything changed, checking refuses bad values with a message and
 * focus, and applying writes, saves and offers a restart. One row table drives all four, each row
 * naming a section, a key, a storage form and an accessor into SettingsPages. Console keys are
 * written on every save, while the daemon's own are written only when they differ from what the
 * file, or its default, already says.
 */
#include "console/settings_keys.h"

#include <strings.h>

#include <optional>

#include "common/secret_protection.h"
#include "common/settings_keys.h"
#include "console/client_list_rules.h"
#include "console/console_texts.h"

namespace tolmara::console {
namespace {

namespace keys = tolmara::settings;

// Chooses how a row converts between page value and file text. Each of the three switches below
// handles all seven forms.
enum class Form {
  kText,        // a text as it stands
  kNumberText,  // a page text holding a decimal number, stored as a number
  kSwitch,      // a check box, stored as a number
  kSecret,      // the shared secret and its confirmation, stored protected
  kAuthMethod,  // a combo-box index, stored as "pap" or "chap"
  // The daemon's own, written only when changed, so that a file without them
  // keeps taking the defaults, and checked as the daemon checks them:
  kDaemonText,   // a text as it stands
  kDaemonIndex,  // a combo-box index: the number itself, or the word at that place
};

// The macros below set exactly one accessor. Text is set for the text, number-text, secret and
// daemon-text forms; number is set for the switch, auth-method and daemon-index forms.
struct KeyRow {
  const char* section;
  const char* key;
  Form form;
  std::string& (*text)(SettingsPages&);
  int& (*number)(SettingsPages&);
};

// Each macro expands to both accessor initialisers, with the unused one nullptr, so a row reads as
// four fields.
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
    {keys::kRadius, keys::radius::kListenAddresses, Form::kDaemonText, TEXT(advanced.listen_addresses)},
    {keys::kRadius, keys::radius::kRequireMessageAuthenticator, Form::kDaemonIndex,
     NUMBER(advanced.require_message_authenticator)},
    {keys::kRadius, keys::radius::kLogLevel, Form::kDaemonIndex, NUMBER(log_and_lockout.log_level)},
    {keys::kRadius, keys::radius::kLogMaxSize, Form::kDaemonText, TEXT(log_and_lockout.log_max_size)},
    {keys::kRadius, keys::radius::kLogKeptParts, Form::kDaemonText, TEXT(log_and_lockout.log_kept_parts)},
    {keys::kRadius, keys::radius::kLogLinesPerSource, Form::kDaemonText, TEXT(log_and_lockout.log_lines_per_source)},
    {keys::kRadius, keys::radius::kLogSourceInterval, Form::kDaemonText, TEXT(log_and_lockout.log_source_interval)},
    {keys::kRadius, keys::radius::kWrongCodesAllowed, Form::kDaemonText, TEXT(log_and_lockout.wrong_codes_allowed)},
    {keys::kRadius, keys::radius::kWrongPasswordsAllowed, Form::kDaemonText,
     TEXT(log_and_lockout.wrong_passwords_allowed)},
    {keys::kRadius, keys::radius::kWrongAnswerWindow, Form::kDaemonText, TEXT(log_and_lockout.wrong_answer_window)},
    {keys::kRadius, keys::radius::kLockoutSeconds, Form::kDaemonText, TEXT(log_and_lockout.lockout_seconds)},
    {keys::kRadius, keys::radius::kThreads, Form::kDaemonText, TEXT(advanced.threads)},
    {keys::kAdoCfg, keys::adocfg::kCommandTimeout, Form::kDaemonText, TEXT(advanced.command_timeout)},
    {keys::kAdoCfg, keys::adocfg::kStandbyConnectionString, Form::kDaemonText,
     TEXT(advanced.standby_connection_string)},
};

#undef TEXT
#undef NUMBER

// A rule the pages must pass before a save. PAGE and CONTROL say where the operator is sent when
// it fails.
struct Check {
  bool (*passes)(const SettingsPages&);
  const char* message;
  std::optional<Page> page;  // none: the sheet stays where it is
  int control;
};

// An empty text contains no non-digit and so passes here.
bool AllDigits(const std::string& text) { return text.find_first_not_of("0123456789") == std::string::npos; }

// Checked in this order and stopping at the first failure. The range message therefore appears
// only for port text that is all digits.
const Check kChecks[] = {
    {[](const SettingsPages& p) { return AllDigits(p.radius.port_text); }, texts::kPortFormat, Page::kRadius,
     control::kRadiusPort},
    {[](const SettingsPages& p) {
       // The port's bounds come from the shared settings table rather than from constants here.
       const settings::SettingRow& row = settings::SettingOf(settings::kRadius, settings::radius::kPort);
       const long port = LeadingUnsigned(p.radius.port_text);
       return port >= row.min && port <= row.max;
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
  // Case is ignored only for chap: "CHAP" loads as 1, while "mschap" loads as 0.
  if (::strcasecmp(stored.c_str(), "chap") == 0) return 1;
  return 0;  // "pap" in any case, and anything unknown
}

// Any index other than 1, including -1, writes "pap".
const char* AuthMethodText(int index) { return index == 1 ? "chap" : "pap"; }

const settings::SettingRow& RowOf(const KeyRow& row) { return settings::SettingOf(row.section, row.key); }

// The index a stored TEXT stands for: its number, or its place among the words;
// the default's for anything else, which the daemon also takes instead.
int IndexOf(const settings::SettingRow& row, const std::string& text) {
  // The number is tried first, then the word list. The fallback resolves the default text the same
  // way.
  if (const auto number = settings::NumberOf(row, text)) return static_cast<int>(*number);
  if (const auto word = settings::WordIndexOf(row, text)) return *word;
  return IndexOf(row, row.default_text);
}

std::string IndexText(const settings::SettingRow& row, int index) {
  if (row.kind == settings::Kind::kNumber) return std::to_string(index);
  // Word rows write the word at that place; at() throws when the index lies outside the list.
  return settings::WordsOf(row).at(static_cast<size_t>(index));
}

// Keeps the clients' order, so a reordered list compares unequal to the file's section and is
// rewritten.
std::vector<std::pair<std::string, std::string>> EntriesOf(const std::vector<ClientEntry>& clients) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const ClientEntry& client : clients) entries.emplace_back(client.name, client.address);
  return entries;
}

bool IsDaemonOwn(Form form) { return form == Form::kDaemonText || form == Form::kDaemonIndex; }

// What the file says of ROW. A missing or empty key of the daemon's own is the
// table's default, as the daemon takes it; one of the 21 reads as empty, so that
// the file counts as changed until a save writes it.
std::string Stored(const CIniDocument& document, const KeyRow& row) {
  const std::string stored = document.GetString(row.section, row.key);
  // Because the default is substituted, a missing daemon key and one holding its default compare
  // equal. Neither counts as a change, and neither is written by WriteKeys.
  return IsDaemonOwn(row.form) && stored.empty() ? RowOf(row).default_text : stored;
}

}  // namespace

void SettingsKeys::LoadSettings() {
  for (const KeyRow& row : kKeyRows) {
    const std::string stored = Stored(document_, row);
    switch (row.form) {
      case Form::kText:
      case Form::kDaemonText:
        // Texts are taken as stored, so a daemon key the file lacks shows its default on the page.
        row.text(pages_) = stored;
        break;
      case Form::kNumberText:
        // The page shows LeadingUnsigned's result in decimal, not the raw file text.
        row.text(pages_) = std::to_string(LeadingUnsigned(stored));
        break;
      case Form::kSwitch:
        row.number(pages_) = static_cast<int>(LeadingUnsigned(stored));
        break;
      case Form::kSecret:
        pages_.radius.secret = UnprotectSecret(stored);
        // The confirmation starts equal to the secret, so an untouched page passes the mismatch
        // check and compares as unchanged.
        pages_.radius.confirm = pages_.radius.secret;
        break;
      case Form::kAuthMethod:
        row.number(pages_) = AuthIndexOnLoad(stored);
        break;
      case Form::kDaemonIndex:
        row.number(pages_) = IndexOf(RowOf(row), stored);
        break;
    }
  }
  // Cleared first so that a reload does not append to clients left over from an earlier load.
  pages_.advanced.clients.clear();
  for (const auto& [name, address] : document_.SectionEntries(settings::kClients))
    pages_.advanced.clients.push_back({name, address});
  // Records the section's existence apart from its entries, because an empty section and a missing
  // one both yield an empty entry list.
  pages_.advanced.clients_section = document_.FindSection(settings::kClients) >= 0;
}

bool SettingsKeys::IsSettingsModified() {
  // The autostart state lives outside the file, so it is compared against what autostart_ reports,
  // and before any key.
  if (autostart_.GetAutoStartState() != (pages_.running.autostart != 0)) return true;
  return SettingsDifferFromFile();
}

bool SettingsKeys::ClientsDifferFromFile() const {
  // Presence is compared first, because the entry lists alone cannot tell an empty section from a
  // missing one.
  if (HasClientList(pages_.advanced) != (document_.FindSection(settings::kClients) >= 0)) return true;
  return EntriesOf(pages_.advanced.clients) != document_.SectionEntries(settings::kClients);
}

bool SettingsKeys::SettingsDifferFromFile() {
  // Returns at the first difference found, checking clients before keys.
  if (ClientsDifferFromFile()) return true;
  for (const KeyRow& row : kKeyRows) {
    const std::string stored = Stored(document_, row);
    bool differs = false;
    switch (row.form) {
      case Form::kText:
        differs = row.text(pages_) != stored;
        break;
      case Form::kNumberText:
        // Number texts are compared by their parsed values, so texts that parse to the same number
        // are no change.
        differs = LeadingUnsigned(row.text(pages_)) != LeadingUnsigned(stored);
        break;
      case Form::kSwitch:
        // The page's switch is compared as unsigned against the file's parsed number.
        differs = static_cast<uint32_t>(row.number(pages_)) != LeadingUnsigned(stored);
        break;
      case Form::kSecret:
        // A secret and confirmation that disagree count as a change. ApplySettings then goes on to
        // ValuesPassChecks and reports the mismatch instead of returning early.
        differs = pages_.radius.secret != pages_.radius.confirm || ProtectSecret(pages_.radius.secret) != stored;
        break;
      case Form::kAuthMethod:
        // Differs unless the file holds exactly what a save would write, so that a
        // stored "CHAP" or "mschap" is rewritten rather than shown and never saved.
        differs = stored != AuthMethodText(row.number(pages_));
        break;
      case Form::kDaemonText:
        differs = row.text(pages_) != stored;
        break;
      case Form::kDaemonIndex:
        // Compared as indices, so a stored word and its number, or a missing key and its default's
        // index, count as the same.
        differs = row.number(pages_) != IndexOf(RowOf(row), stored);
        break;
    }
    if (differs) return true;
  }
  return false;
}

bool SettingsKeys::ValuesPassChecks() {
  for (const Check& check : kChecks) {
    if (check.passes(pages_)) continue;
    // Shown with an empty caption; the check table supplies only the text.
    boxes_.Show(check.message, "", Buttons::kOk);
    // Checks without a page only show their message, and the sheet stays where it is.
    if (check.page) {
      sheet_.ActivatePage(*check.page);
      sheet_.FocusControl(check.control);
    }
    return false;
  }
  for (const KeyRow& row : kKeyRows) {
    // Only daemon texts are checked against the settings table here; daemon index rows are not.
    if (row.form != Form::kDaemonText) continue;
    const settings::SettingRow& setting = RowOf(row);
    if (settings::Accepts(setting, row.text(pages_))) continue;
    // The table's refusal text is shown, then the sheet moves to the page and control that the
    // settings row records.
    boxes_.Show(settings::Refusal(setting, row.text(pages_)), "", Buttons::kOk);
    sheet_.ActivatePage(setting.page);
    sheet_.FocusControl(setting.control);
    return false;
  }
  return true;
}

void SettingsKeys::WriteKeys() {
  // The section is rewritten only when the list differs and HasClientList holds. Otherwise the
  // file's section is left as it is.
  if (ClientsDifferFromFile() && HasClientList(pages_.advanced))
    document_.SetSectionEntries(settings::kClients, EntriesOf(pages_.advanced.clients));
  for (const KeyRow& row : kKeyRows) {
    switch (row.form) {
      case Form::kText:
        document_.SetString(row.section, row.key, row.text(pages_), true);
        break;
      case Form::kNumberText:
        // Written as the number parsed from the page text, not as the text itself.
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
      case Form::kDaemonText:
        // Compared against Stored, not the raw file, so a key still at its default is not written
        // into a file that lacks it.
        if (row.text(pages_) != Stored(document_, row)) document_.SetString(row.section, row.key, row.text(pages_), true);
        break;
      case Form::kDaemonIndex:
        if (row.number(pages_) != IndexOf(RowOf(row), Stored(document_, row)))
          document_.SetString(row.section, row.key, IndexText(RowOf(row), row.number(pages_)), true);
        break;
    }
  }
}

bool SettingsKeys::ApplySettings() {
  // A sheet with no change returns at once, with no checks and no save.
  if (!IsSettingsModified()) return true;
  if (!ValuesPassChecks()) return false;
  // Taken before WriteKeys, which makes the document match the pages. It ignores autostart, so a
  // change to autostart alone is written and saved but asks for no restart.
  const bool changed = SettingsDifferFromFile();
  // Autostart is set before the save and stays set even if the save then fails.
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
  // Any answer but Yes keeps the saved settings without a restart.
  if (boxes_.Show(texts::kRestartQuestion, texts::kCaptionAttention, Buttons::kYesNo) != kIdYes) return true;
  // The restart uses the port just saved, parsed the same way the save wrote it.
  server_.Restart(static_cast<int>(LeadingUnsigned(pages_.radius.port_text)));
  return true;
}

// Lists each row's section and key in save order, whether or not a save would write that row.
std::vector<std::pair<std::string, std::string>> ConsoleSettingKeys() {
  std::vector<std::pair<std::string, std::string>> written;
  for (const KeyRow& row : kKeyRows) written.emplace_back(row.section, row.key);
  return written;
}

}  // namespace tolmara::console
