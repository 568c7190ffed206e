// Hiding the passwords of a connection string.
#include "common/connection_text.h"

#include <strings.h>

#include <algorithm>

#include "runtime/blanks.h"

namespace tolmara {
namespace {

// Blanks around the key are ignored and so is case, so " pwd " and "PASSWORD" both count as
// password keys.
bool IsPasswordKey(std::string_view key_part) {
  const std::string key(runtime::TrimBlanks(key_part));
  return ::strcasecmp(key.c_str(), "PWD") == 0 || ::strcasecmp(key.c_str(), "Password") == 0;
}

}  // namespace

// Attributes are KEY=VALUE separated by ';'; a value in braces may hold ';', and "}}" is a brace inside it.
std::string RedactedConnectionString(const std::string& connection) {
  std::string shown;
  size_t at = 0;
  while (at < connection.size()) {
    const size_t equals = connection.find('=', at);
    const size_t semicolon = connection.find(';', at);
    // A stretch with no '=' before its next ';' is copied as it stands, with its ';'. This is also
    // how the ';' that ends each value gets copied, on the next pass.
    if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) {
      const size_t end = semicolon == std::string::npos ? connection.size() : semicolon + 1;
      shown += connection.substr(at, end - at);
      at = end;
      continue;
    }
    size_t value_end = equals + 1;
    // With "PWD={a}}b;c};X=1" the brace scan skips "}}" and the ';' inside and stops after the
    // closing brace, and the result is "PWD=***;X=1". A brace that never closes takes the rest of
    // the text.
    if (value_end < connection.size() && connection[value_end] == '{') {
      for (++value_end; value_end < connection.size(); ++value_end) {
        if (connection[value_end] != '}') continue;
        if (value_end + 1 < connection.size() && connection[value_end + 1] == '}') ++value_end;
        else break;
      }
      if (value_end < connection.size()) ++value_end;
    }
    value_end = std::min(connection.find(';', value_end), connection.size());
    const std::string key = connection.substr(at, equals - at);
    shown += key + "=" + (IsPasswordKey(key) ? "***" : connection.substr(equals + 1, value_end - equals - 1));
    at = value_end;
  }
  return shown;
}

}  // namespace tolmara
