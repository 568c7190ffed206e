#include "common/settings_schema.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include "common/address_settings.h"
#include "common/control_ids.h"
#include "common/settings_keys.h"

namespace tolmara::settings {
namespace {

namespace control = tolmara::console::control;

constexpr unsigned kConsoleAndDaemon = kConsoleReads | kDaemonReads;
constexpr unsigned kConsoleAndModule = kConsoleReads | kModuleReads;
constexpr unsigned kAllRead = kModuleReads | kDaemonReads | kConsoleReads;

constexpr size_t kLongestLine = 1022;  // the readers take lines into 1,024 bytes with the break and a NUL

constexpr const char* kAuthMethodWords[] = {"pap", "chap", nullptr};
constexpr const char* kSignatureWords[] = {"auto", "yes", "no", nullptr};
// The log's level names, each at its level's number.
constexpr const char* kLevelWords[] = {"EMERG", "ALERT", "CRIT", "ERR", "WARNING", "NOTICE", "INFO", "DEBUG", nullptr};
constexpr const char* kThreadsWords[] = {"cores", nullptr};

// The defaults are what the shipped tolmara.ini holds (its secret protects
// "testing123"; the demo's SQLite table); a key it does not hold (the daemon's
// own, the module's unused queries) takes its default when missing.
constexpr SettingRow kRows[] = {
    // The console's keys, in the order a save writes them.
    {kRadius, radius::kPort, "1812", Kind::kNumber, 1, 65535, "a port number from 1 to 65535", kConsoleAndDaemon,
     nullptr, ConsolePage::kRadius, control::kRadiusPort},
    {kRadius, radius::kShareSecret, "A291E051F1342EA6499A", Kind::kSecret, 0, 0, "the protected form of the secret",
     kConsoleAndDaemon, nullptr, ConsolePage::kRadius, control::kRadiusSecret},
    {kRadius, radius::kAuthMethod, "pap", Kind::kChoice, 0, 0, "pap or chap", kConsoleAndDaemon, kAuthMethodWords,
     ConsolePage::kRadius, control::kRadiusAuthMethod},
    {kAdoCfg, adocfg::kProvider, "SQLite3", Kind::kText, 0, 0, "an ODBC driver's name", kConsoleAndModule, nullptr,
     ConsolePage::kDbConn, control::kDbProvider},
    {kAdoCfg, adocfg::kConnectionString, "Database=users.db;NoCreat=1", Kind::kText, 0, 0,
     "the driver's connection string", kConsoleAndModule, nullptr, ConsolePage::kDbConn, control::kDbConnectionString},
    // ADO's own default where the entry is missing; the console writes one always.
    {kAdoCfg, adocfg::kConnectionTimeout, "15", Kind::kNumber, 0, 9999, "a number of seconds", kConsoleAndModule,
     nullptr, ConsolePage::kDbConn, control::kDbTimeout},
    {kAdoCfg, adocfg::kCfgTemplate, "Other", Kind::kText, 0, 0, "a section of AdoCfgTemp.ini", kConsoleReads, nullptr,
     ConsolePage::kDbConn, control::kDbTemplate},
    {kQueryPassSQL, query::kUserField, "username", Kind::kText, 0, 0, "a column name", kConsoleAndModule, nullptr,
     ConsolePage::kSQLQuery, control::kSqlUserField},
    {kQueryPassSQL, query::kPassField, "password", Kind::kText, 0, 0, "a column name", kConsoleAndModule, nullptr,
     ConsolePage::kSQLQuery, control::kSqlPassField},
    {kQueryPassSQL, query::kTableName, "users", Kind::kText, 0, 0, "a table name", kConsoleAndModule, nullptr,
     ConsolePage::kSQLQuery, control::kSqlTableName},
    {kRadius, radius::kGlobalReply, "", Kind::kText, 0, 0, "a prompt", kConsoleAndDaemon, nullptr,
     ConsolePage::kRadiusClass, control::kGlobalReply},
    {kRadius, radius::kEnableClass, "0", Kind::kSwitch, 0, 1, "0 or 1", kConsoleAndDaemon, nullptr,
     ConsolePage::kRadiusClass, control::kClassEnable},
    {kRadius, radius::kEnableChallenge, "0", Kind::kSwitch, 0, 1, "0 or 1", kConsoleAndDaemon, nullptr,
     ConsolePage::kRadiusClass, control::kChallengeEnable},
    {kQueryPassSQL, query::kClassField, "class", Kind::kText, 0, 0, "a column name", kConsoleAndModule, nullptr,
     ConsolePage::kRadiusClass, control::kClassField},
    {kQueryPassSQL, query::kReplyField, "reply", Kind::kText, 0, 0, "a column name", kConsoleAndModule, nullptr,
     ConsolePage::kRadiusClass, control::kChallengePromptField},
    {kQueryPassSQL, query::kChallengeField, "challenge", Kind::kText, 0, 0, "a column name", kConsoleAndModule, nullptr,
     ConsolePage::kRadiusClass, control::kChallengeField},
    {kRadius, radius::kEnableMobile, "0", Kind::kSwitch, 0, 1, "0 or 1", kConsoleAndDaemon, nullptr,
     ConsolePage::kMobileAndIP, control::kMobileEnable},
    {kRadius, radius::kEnableIPAddr, "0", Kind::kSwitch, 0, 1, "0 or 1", kConsoleAndDaemon, nullptr,
     ConsolePage::kMobileAndIP, control::kIPEnable},
    {kQueryPassSQL, query::kMobileField, "mobile", Kind::kText, 0, 0, "a column name", kConsoleAndModule, nullptr,
     ConsolePage::kMobileAndIP, control::kMobileField},
    {kQueryPassSQL, query::kIPAddrField, "ipaddr", Kind::kText, 0, 0, "a column name", kConsoleAndModule, nullptr,
     ConsolePage::kMobileAndIP, control::kIPAddrField},
    {kQueryPassSQL, query::kIPMaskField, "ipmask", Kind::kText, 0, 0, "a column name", kConsoleAndModule, nullptr,
     ConsolePage::kMobileAndIP, control::kIPMaskField},
    // Read and logged by the module; nothing uses them.
    {kQueryPassSQL, query::kCustomQuery, "", Kind::kText, 0, 0, "a statement", kModuleReads},
    {kQueryPassSQL, query::kDefaultQuery, "", Kind::kText, 0, 0, "a statement", kModuleReads},
    // The daemon's own, on the console's pages of advanced settings and of the log and lockout.
    // Every address of both families; IPv4 and IPv6 have sockets of their own.
    {kRadius, radius::kListenAddresses, "0.0.0.0, ::", Kind::kAddressList, 0, 0, "up to 16 IP addresses separated by commas, 0.0.0.0 or :: alone in its family",
     kConsoleAndDaemon, nullptr, ConsolePage::kAdvanced, control::kListenAddresses},
    {kRadius, radius::kRequireMessageAuthenticator, "auto", Kind::kChoice, 0, 0, "auto, yes or no", kConsoleAndDaemon,
     kSignatureWords, ConsolePage::kAdvanced, control::kRequireMessageAuthenticator},
    {kRadius, radius::kLogLevel, "6", Kind::kNumber, 0, 7, "a level from 0 to 7 or its name", kConsoleAndDaemon,
     kLevelWords, ConsolePage::kLogAndLockout, control::kLogLevel},
    {kRadius, radius::kLogMaxSize, "104857600", Kind::kNumber, 0, 2147483647, "a byte count from 0 to 2147483647",
     kConsoleAndDaemon, nullptr, ConsolePage::kLogAndLockout, control::kLogMaxSize},
    // Parts of a day's file set aside once it reaches LogMaxSize: at most this
    // many plus one times LogMaxSize a day on disk.
    {kRadius, radius::kLogKeptParts, "2", Kind::kNumber, 1, 9, "a number of parts from 1 to 9", kConsoleAndDaemon, nullptr, ConsolePage::kLogAndLockout, control::kLogKeptParts},
    // Reject lines one source address may cause per interval before they are only
    // counted: a busy client's wrong passwords fit, a stranger's flood does not.
    {kRadius, radius::kLogLinesPerSource, "30", Kind::kNumber, 1, 100000, "a number of lines from 1 to 100000",
     kConsoleAndDaemon, nullptr, ConsolePage::kLogAndLockout, control::kLogLinesPerSource},
    {kRadius, radius::kLogSourceInterval, "60", Kind::kNumber, 1, 3600, "a number of seconds from 1 to 3600",
     kConsoleAndDaemon, nullptr, ConsolePage::kLogAndLockout, control::kLogSourceInterval},
    // Wrong answers per user within the window before the lockout. With the window
    // as long as the lockout, a user's code gets at most WrongCodesAllowed guesses
    // per LockoutSeconds, however they are spaced: 3 an hour, 72 a day, so a
    // four-digit code (10,000) falls to an online guess within a day with a
    // chance of 0.72 %, and is found only after about 69 days on average.
    {kRadius, radius::kWrongCodesAllowed, "3", Kind::kNumber, 1, 1000, "a number from 1 to 1000", kConsoleAndDaemon, nullptr, ConsolePage::kLogAndLockout, control::kWrongCodesAllowed},
    {kRadius, radius::kWrongPasswordsAllowed, "10", Kind::kNumber, 1, 1000, "a number from 1 to 1000", kConsoleAndDaemon, nullptr, ConsolePage::kLogAndLockout, control::kWrongPasswordsAllowed},
    {kRadius, radius::kWrongAnswerWindow, "3600", Kind::kNumber, 1, 86400, "a number of seconds from 1 to 86400",
     kConsoleAndDaemon, nullptr, ConsolePage::kLogAndLockout, control::kWrongAnswerWindow},
    {kRadius, radius::kLockoutSeconds, "3600", Kind::kNumber, 1, 86400, "a number of seconds from 1 to 86400",
     kConsoleAndDaemon, nullptr, ConsolePage::kLogAndLockout, control::kLockoutSeconds},
    // One worker, by measurement: bench/radius_threads.sh found more workers slower on
    // SQLite and on a MariaDB server sharing the machine. A worker held in the database
    // is replaced after 250 ms whatever the count; a network database far away wants more.
    {kRadius, radius::kThreads, "1", Kind::kNumber, 1, 256, "a number from 1 to 256 or cores", kConsoleAndDaemon,
     kThreadsWords, ConsolePage::kAdvanced, control::kThreads},
    // Well below the 30 s for which the daemon remembers a request it has not answered yet.
    {kAdoCfg, adocfg::kCommandTimeout, "3", Kind::kNumber, 1, 20, "a number of seconds from 1 to 20", kAllRead, nullptr,
     ConsolePage::kAdvanced, control::kCommandTimeout},
    {kAdoCfg, adocfg::kStandbyConnectionString, "", Kind::kText, 0, 0, "the standby's connection string", kAllRead,
     nullptr, ConsolePage::kAdvanced, control::kStandbyConnectionString},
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

std::vector<const char*> WordsOf(const SettingRow& row) {
  std::vector<const char*> words;
  for (const char* const* word = row.words; word != nullptr && *word != nullptr; ++word) words.push_back(*word);
  return words;
}

std::optional<int> WordIndexOf(const SettingRow& row, std::string_view text) {
  const std::vector<const char*> words = WordsOf(row);
  for (size_t n = 0; n < words.size(); ++n) {
    const std::string_view word = words[n];
    if (word.size() == text.size() &&
        std::equal(word.begin(), word.end(), text.begin(),
                   [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); }))
      return static_cast<int>(n);
  }
  return std::nullopt;
}

std::string Refusal(const SettingRow& row, std::string_view text) {
  return std::string(row.section) + "/" + row.key + " is \"" + std::string(text) + "\", not " + row.expected;
}

bool Accepts(const SettingRow& row, std::string_view text) {
  switch (row.kind) {
    case Kind::kNumber:
      return NumberOf(row, text).has_value() || WordIndexOf(row, text).has_value();
    case Kind::kSwitch:
      return text == "0" || text == "1";
    case Kind::kChoice:
      return WordIndexOf(row, text).has_value();
    case Kind::kAddressList:
      return ParseAddressList(text).has_value();
    case Kind::kText:
    case Kind::kSecret:
      break;
  }
  // One line of the file, whole: no break or other control character, and short
  // enough that the readers' 1,023-byte lines hold it with its key.
  const bool control = std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  return !control && text.size() + std::strlen(row.key) + 3 <= kLongestLine;
}

}  // namespace tolmara::settings
