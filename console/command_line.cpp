/*
 * Interprets only the first argument: the hide switch, and a capped debugger line.
 */
#include "console/command_line.h"

#include <cstring>

namespace tolmara::console {

bool HideRequested(int argc, const char* const argv[]) { return argc > 1 && std::strcmp(argv[1], kHideSwitch) == 0; }

std::string StartupDebugLine(int argc, const char* const argv[]) {
  constexpr size_t kMaxLine = 99;
  std::string line = std::string("[xx] ") + (argc > 1 ? argv[1] : "");
  if (line.size() <= kMaxLine) return line;
  size_t cut = kMaxLine;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;  // a continuation byte
  return line.substr(0, cut);
}

}  // namespace tolmara::console
