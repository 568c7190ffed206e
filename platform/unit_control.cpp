/*
 * Runs systemctl on a unit after checking that the name is one plain service unit name. It then
 * waits for the command and reports success only on a zero exit.
 */
#include "platform/unit_control.h"

#include <sys/wait.h>

#include <cctype>
#include <string_view>

#include "platform/run_program.h"

namespace tolmara::platform {

bool IsServiceUnitName(const std::string& unit) {
  constexpr std::string_view kSuffix = ".service";
  constexpr size_t kLongest = 255;
  if (unit.size() <= kSuffix.size() || unit.size() > kLongest || !unit.ends_with(kSuffix)) return false;
  for (char c : unit)
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("_.@:-").find(c) == std::string_view::npos)
      return false;
  // A leading '-' is refused, so that systemctl cannot read the name as an option.
  return unit[0] != '-';
}

bool ControlUnit(const std::string& verb, const std::string& unit) {
  if (!IsServiceUnitName(unit)) return false;
  int error = 0;
  const pid_t child = CreateChildProcess("systemctl " + verb + " " + unit, &error);
  if (child < 0) return false;
  const int status = WaitForChildProcess(child);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tolmara::platform
