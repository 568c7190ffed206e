// Every setting of tolmara.ini in one table: where it stands, its default, what a
// good value is, which programs read it and where the console shows it. The
// readers take their defaults and their checks from here; a new setting is a row
// plus its users.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmara::settings {

// Who reads a setting (a set of these).
enum Reader : unsigned {
  kModuleReads = 1,   // the authentication module, through the runtime's reader
  kDaemonReads = 2,   // the daemon, through the runtime's reader and its section reader
  kConsoleReads = 4,  // the console, through its INI document
};

// The console's pages, in tab order; kNone for a setting it does not show.
enum class ConsolePage {
  kNone,
  kRunningState,
  kRadius,
  kDbConn,
  kSQLQuery,
  kRadiusClass,
  kMobileAndIP,
  kAdvanced,
  kLogAndLockout,
};

enum class Kind {
  kText,         // any text
  kNumber,       // a whole number from min to max, or one of the words
  kSwitch,       // "0" or "1"
  kChoice,       // one of the words
  kSecret,       // the protected shared secret
  kAddressList,  // IP addresses separated by commas or spaces
};

struct SettingRow {
  const char* section;
  const char* key;
  const char* default_text;  // the shipped value; for a key the shipped file leaves out, what its absence means
  Kind kind;
  long min;
  long max;
  const char* expected;  // what a good value is, in the words of a warning
  unsigned readers;
  const char* const* words = nullptr;  // the words a value may also be, in any case; a null ends them
  ConsolePage page = ConsolePage::kNone;
  int control = 0;  // the control that shows it on its page
};

// The rows, the console's 21 keys first in the order it writes them.
struct SettingTable {
  const SettingRow* begin() const;
  const SettingRow* end() const;
};
SettingTable Settings();

// The row of SECTION/KEY; null for a key nobody reads.
const SettingRow* FindSetting(std::string_view section, std::string_view key);
// The same, for a key the caller knows to be there.
const SettingRow& SettingOf(std::string_view section, std::string_view key);

// The number TEXT names as a value of ROW: decimal digits alone, from its min to
// its max; nothing for any other text.
std::optional<long> NumberOf(const SettingRow& row, std::string_view text);
// ROW's default as a number.
long DefaultNumberOf(const SettingRow& row);
// ROW's words in their order (a combo box's items).
std::vector<const char*> WordsOf(const SettingRow& row);
// The index among ROW's words of TEXT, in any case; nothing when it is none.
std::optional<int> WordIndexOf(const SettingRow& row, std::string_view text);
// Whether TEXT is a good value of ROW, as the program that reads it checks it.
bool Accepts(const SettingRow& row, std::string_view text);
// What is wrong with TEXT as a value of ROW: "Radius/Threads is "x", not a number
// from 1 to 256 or cores", in the daemon's words.
std::string Refusal(const SettingRow& row, std::string_view text);

}  // namespace tolmara::settings
