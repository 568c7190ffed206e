/*
 * Builds the path of a day's log from the local date, and quotes a path as one single-quoted shell
 * word.
 */
#include "console/today_log.h"

#include <cstdio>

#include "common/tolmara_names.h"

namespace tolmara::console {

std::string DayLogPath(const std::string& install_dir, std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char name[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  std::snprintf(name, sizeof name, "%04d%02d%02d.log", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return install_dir + "/" + names::kLogDirectory + "/" + name;
}

std::string ShellQuoted(const std::string& path) {
  std::string quoted = "'";
  for (char c : path) {
    // A quote closes the run, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

}  // namespace tolmara::console
