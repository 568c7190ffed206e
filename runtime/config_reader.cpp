// Settings lookups: every call opens the file and scans it from the top, so a
// value saved a moment ago is seen by the next lookup.
#include <cstdio>
#include <cstring>

#include "runtime/blanks.h"
#include "runtime/vantrel.h"

namespace {

using tolmara::runtime::TrimBlanks;
using tolmara::runtime::TrimBlanksRight;

char stored_settings_path[512];

bool IsHeader(const char* line, size_t length) {
  return length > 0 && line[0] == '[' && line[length - 1] == ']';
}

bool HeaderNames(const char* line, size_t length, const char* section, size_t section_length) {
  return length >= section_length + 2 && std::strncmp(line + 1, section, section_length) == 0 &&
         line[1 + section_length] == ']';
}

// The value of KEY when LINE is its entry line, copied into VALUE; -1 otherwise.
int MatchEntry(const char* line, const char* key, size_t key_length, char* value) {
  const char* equals = std::strchr(line, '=');
  if (equals == nullptr) return -1;
  const std::string_view name = TrimBlanks(std::string_view(line, static_cast<size_t>(equals - line)));
  if (name != std::string_view(key, key_length)) return -1;
  const std::string_view found = TrimBlanks(equals + 1);
  std::memcpy(value, found.data(), found.size());
  value[found.size()] = '\0';
  return static_cast<int>(found.size());
}

}  // namespace

extern "C" int config_file_get(const char* path, const char* section, const char* key, char* value) {
  const size_t section_length = std::strlen(section);
  const size_t key_length = std::strlen(key);
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return 0;
  bool inside = false;
  char line[1024];  // a longer line is handled in pieces of 1023 characters
  while (std::fgets(line, sizeof line, file) != nullptr) {
    const size_t length = TrimBlanksRight(line).size();
    line[length] = '\0';
    if (IsHeader(line, length)) {
      // Any header ends the open section, even one naming the same section again.
      inside = !inside && HeaderNames(line, length, section, section_length);
      continue;
    }
    if (!inside) continue;
    if (int found = MatchEntry(line, key, key_length, value); found >= 0) {
      std::fclose(file);
      return found;
    }
  }
  std::fclose(file);
  return 0;
}

extern "C" int config_get(const char* section, const char* key, char* value) {
  return config_file_get(stored_settings_path, section, key, value);
}

extern "C" const char* config_set_path(const char* path) {
  std::strncpy(stored_settings_path, path ? path : "", sizeof stored_settings_path - 1);
  stored_settings_path[sizeof stored_settings_path - 1] = '\0';
  return stored_settings_path;
}
