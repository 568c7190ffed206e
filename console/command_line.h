// What the console makes of its command line.
#pragma once
#include <string>

#include "common/program_options.h"

namespace tolmara::console {

inline constexpr char kHideSwitch[] = "-Hide";

inline constexpr options::Option kConsoleSwitches[] = {
    {kHideSwitch, nullptr, nullptr, "start with the window hidden, the icon in the tray (as the first argument)"},
};
// Other words are left alone: only a first "-Hide" means anything, and the
// first argument, whatever it is, goes to the debugger line.
inline constexpr options::ProgramOptions kConsoleOptions{
    "TolmaraConf", "The configuration console: settings, database test, starting and stopping the server.",
    kConsoleSwitches, true};

// "-Hide", byte for byte, as the first argument; anywhere else it means nothing.
bool HideRequested(int argc, const char* const argv[]);

// The debugger line "[xx] %s" with the first argument (empty without one), cut
// to 99 bytes without splitting a UTF-8 character.
std::string StartupDebugLine(int argc, const char* const argv[]);

}  // namespace tolmara::console
