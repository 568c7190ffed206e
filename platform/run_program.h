// Starting a neighbouring program the way a shell launch does.
#pragma once
#include <string>
#include <vector>

namespace tolmara::platform {

// Starts FILE (which may be enclosed in double quotes) with PARAMETERS split as a
// shell splits words. The child runs in its own session, outlives its starter and
// leaves no zombie. SHOW 1 keeps the starter's standard output and error; anything
// else sends them to /dev/null. False at once when the program cannot be started.
bool RunProgram(const std::string& file, const std::string& parameters, int show);

// Splits TEXT into words with the shell's quoting: '...', "...", and backslash.
std::vector<std::string> SplitShellWords(const std::string& text);

}  // namespace tolmara::platform
