#include "common/settings_schema.h"

#include <iterator>
#include <stdexcept>
#include <string>

#include "common/settings_keys.h"

namespace tolmara::settings {
namespace {

constexpr unsigned kConsoleAndDaemon = kConsoleReads | kDaemonReads;
constexpr unsigned kConsoleAndModule = kConsoleReads | kModuleReads;
constexpr unsigned kModuleAndDaemon = kModuleReads | kDaemonReads;

// The defaults are what the shipped tolmara.ini holds (its secret protects
// "testing123"; the demo's SQLite table); a key it does not hold (the daemon's
// own, the module's unused queries) takes its default when missing.
constexpr SettingRow kRows[] = {
    // The console's keys, in the order a save writes them.
    {kRadius, radius::kPort, "1812", Kind::kNumber, 1, 65535, "a port number from 1 to 65535", kConsoleAndDaemon},
    {kRadius, radius::kShareSecret, "A291E051F1342EA6499A", Kind::kSecret, 0, 0, "the protected form of the secret", kConsoleAndDaemon},
    {kRadius, radius::kAuthMethod, "pap", Kind::kChoice, 0, 0, "pap or chap", kConsoleAndDaemon},
    {kAdoCfg, adocfg::kProvider, "SQLite3", Kind::kText, 0, 0, "an ODBC driver's name", kConsoleAndModule},
    {kAdoCfg, adocfg::kConnectionString, "Database=users.db;NoCreat=1", Kind::kText, 0, 0, "the driver's connection string", kConsoleAndModule},
    // ADO's own default where the entry is missing; the console writes one always.
    {kAdoCfg, adocfg::kConnectionTimeout, "15", Kind::kNumber, 0, 9999, "a number of seconds", kConsoleAndModule},
    {kAdoCfg, adocfg::kCfgTemplate, "Other", Kind::kText, 0, 0, "a section of AdoCfgTemp.ini", kConsoleReads},
    {kQueryPassSQL, query::kUserField, "username", Kind::kText, 0, 0, "a column name", kConsoleAndModule},
    {kQueryPassSQL, query::kPassField, "password", Kind::kText, 0, 0, "a column name", kConsoleAndModule},
    {kQueryPassSQL, query::kTableName, "users", Kind::kText, 0, 0, "a table name", kConsoleAndModule},
    {kRadius, radius::kGlobalReply, "", Kind::kText, 0, 0, "a prompt", kConsoleAndDaemon},
    {kRadius, radius::kEnableClass, "0", Kind::kSwitch, 0, 1, "0 or 1", kConsoleAndDaemon},
    {kRadius, radius::kEnableChallenge, "0", Kind::kSwitch, 0, 1, "0 or 1", kConsoleAndDaemon},
    {kQueryPassSQL, query::kClassField, "class", Kind::kText, 0, 0, "a column name", kConsoleAndModule},
    {kQueryPassSQL, query::kReplyField, "reply", Kind::kText, 0, 0, "a column name", kConsoleAndModule},
    {kQueryPassSQL, query::kChallengeField, "challenge", Kind::kText, 0, 0, "a column name", kConsoleAndModule},
    {kRadius, radius::kEnableMobile, "0", Kind::kSwitch, 0, 1, "0 or 1", kConsoleAndDaemon},
    {kRadius, radius::kEnableIPAddr, "0", Kind::kSwitch, 0, 1, "0 or 1", kConsoleAndDaemon},
    {kQueryPassSQL, query::kMobileField, "mobile", Kind::kText, 0, 0, "a column name", kConsoleAndModule},
    {kQueryPassSQL, query::kIPAddrField, "ipaddr", Kind::kText, 0, 0, "a column name", kConsoleAndModule},
    {kQueryPassSQL, query::kIPMaskField, "ipmask", Kind::kText, 0, 0, "a column name", kConsoleAndModule},
    // Read and logged by the module; nothing uses them.
    {kQueryPassSQL, query::kCustomQuery, "", Kind::kText, 0, 0, "a statement", kModuleReads},
    {kQueryPassSQL, query::kDefaultQuery, "", Kind::kText, 0, 0, "a statement", kModuleReads},
    // The daemon's own.
    {kRadius, radius::kRequireMessageAuthenticator, "auto", Kind::kChoice, 0, 0, "auto, yes or no", kDaemonReads},
    {kRadius, radius::kLogLevel, "6", Kind::kNumber, 0, 7, "a level from 0 to 7 or its name", kDaemonReads},
    {kRadius, radius::kLogMaxSize, "104857600", Kind::kNumber, 0, 2147483647, "a byte count from 0 to 2147483647",
     kDaemonReads},
    // Parts of a day's file set aside once it reaches LogMaxSize: at most this
    // many plus one times LogMaxSize a day on disk.
    {kRadius, radius::kLogKeptParts, "2", Kind::kNumber, 1, 9, "a number of parts from 1 to 9", kDaemonReads},
    // Reject lines one source address may cause per interval before they are only
    // counted: a busy client's wrong passwords fit, a stranger's flood does not.
    {kRadius, radius::kLogLinesPerSource, "30", Kind::kNumber, 1, 100000, "a number of lines from 1 to 100000",
     kDaemonReads},
    {kRadius, radius::kLogSourceInterval, "60", Kind::kNumber, 1, 3600, "a number of seconds from 1 to 3600",
     kDaemonReads},
    // Wrong answers per user within the window before the lockout. With the window
    // as long as the lockout, a user's code gets at most WrongCodesAllowed guesses
    // per LockoutSeconds, however they are spaced: 3 an hour, 72 a day, so a
    // four-digit code (10,000) falls to an online guess within a day with a
    // chance of 0.72 %, and is found only after about 69 days on average.
    {kRadius, radius::kWrongCodesAllowed, "3", Kind::kNumber, 1, 1000, "a number from 1 to 1000", kDaemonReads},
    {kRadius, radius::kWrongPasswordsAllowed, "10", Kind::kNumber, 1, 1000, "a number from 1 to 1000", kDaemonReads},
    {kRadius, radius::kWrongAnswerWindow, "3600", Kind::kNumber, 1, 86400, "a number of seconds from 1 to 86400",
     kDaemonReads},
    {kRadius, radius::kLockoutSeconds, "3600", Kind::kNumber, 1, 86400, "a number of seconds from 1 to 86400",
     kDaemonReads},
    // One worker, by measurement: bench/radius_threads.sh found more workers slower on
    // SQLite and on a MariaDB server sharing the machine. A worker held in the database
    // is replaced after 250 ms whatever the count; a network database far away wants more.
    {kRadius, radius::kThreads, "1", Kind::kNumber, 1, 256, "a number from 1 to 256 or cores", kDaemonReads},
    // Well below the 30 s for which the daemon remembers a request it has not answered yet.
    {kAdoCfg, adocfg::kCommandTimeout, "3", Kind::kNumber, 1, 20, "a number of seconds from 1 to 20",
     kModuleAndDaemon},
    {kAdoCfg, adocfg::kStandbyConnectionString, "", Kind::kText, 0, 0, "the standby's connection string",
     kModuleAndDaemon},
};

}  // namespace

const SettingRow* SettingTable::begin() const { return std::begin(kRows); }
const SettingRow* SettingTable::end() const { return std::end(kRows); }
SettingTable Settings() { return {}; }

const SettingRow* FindSetting(std::string_view section, std::string_view key) {
  for (const SettingRow& row : kRows)
    if (section == row.section && key == row.key) return &row;
  return nullptr;
}

const SettingRow& SettingOf(std::string_view section, std::string_view key) {
  const SettingRow* row = FindSetting(section, key);
  if (row == nullptr) throw std::logic_error("no setting " + std::string(section) + "/" + std::string(key));
  return *row;
}

std::optional<long> NumberOf(const SettingRow& row, std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  long long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < row.min || number > row.max) return std::nullopt;
  return static_cast<long>(number);
}

long DefaultNumberOf(const SettingRow& row) { return NumberOf(row, row.default_text).value_or(row.min); }

}  // namespace tolmara::settings
