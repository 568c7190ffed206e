// Every setting of tolmara.ini in one table: where it stands, its default, what a
// good value is, and which programs read it. The readers take their defaults and
// the words of their checks from here; a new setting is a row plus its users.
#pragma once
#include <optional>
#include <string_view>

namespace tolmara::settings {

// Who reads a setting (a set of these).
enum Reader : unsigned {
  kModuleReads = 1,   // the authentication module, through the runtime's reader
  kDaemonReads = 2,   // the daemon, through the runtime's reader and its section reader
  kConsoleReads = 4,  // the console, through its INI document
};

enum class Kind {
  kText,     // any text
  kNumber,   // a whole number from min to max
  kSwitch,   // "0" or "1"
  kChoice,   // one of the texts the check names
  kSecret,   // the protected shared secret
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

}  // namespace tolmara::settings
