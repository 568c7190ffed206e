// What the console makes of its command line.
#pragma once
#include <string>

namespace tolmara::console {

inline constexpr char kHideSwitch[] = "-Hide";

// "-Hide", byte for byte, as the first argument; anywhere else it means nothing.
bool HideRequested(int argc, const char* const argv[]);

// The debugger line "[xx] %s" with the first argument (empty without one), cut
// to 99 bytes without splitting a UTF-8 character.
std::string StartupDebugLine(int argc, const char* const argv[]);

}  // namespace tolmara::console
