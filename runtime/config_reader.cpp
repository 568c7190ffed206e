// Settings lookups: every call opens the file and scans it from the top, so a
// value saved a moment ago is seen by the next lookup.
#include <cstdio>
#include <cstring>

#include "runtime/vantrel.h"

namespace {

char stored_settings_path[512];

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t TrimRight(char* text, size_t length) {
  while (length > 0 && IsBlank(text[length - 1])) --length;
  text[length] = '\0';
  return length;
}

// [begin, end) without blanks at either end.
void Trim(const char*& begin, const char*& end) {
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
}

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
  const char* name_begin = line;
  const char* name_end = equals;
  Trim(name_begin, name_end);
  if (static_cast<size_t>(name_end - name_begin) != key_length || std::memcmp(name_begin, key, key_length) != 0)
    return -1;
  const char* value_begin = equals + 1;
  const char* value_end = line + std::strlen(line);
  Trim(value_begin, value_end);
  const size_t value_length = static_cast<size_t>(value_end - value_begin);
  std::memcpy(value, value_begin, value_length);
  value[value_length] = '\0';
  return static_cast<int>(value_length);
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
    const size_t length = TrimRight(line, std::strlen(line));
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
