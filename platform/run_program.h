// Starting programs: detached as a shell launch does, or as a child to wait for.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace tolmara::platform {

// Starts FILE (which may be enclosed in double quotes) with PARAMETERS split as a
// shell splits words. The child runs in its own session, outlives its starter and
// leaves no zombie. SHOW 1 keeps the starter's standard output and error; anything
// else sends them to /dev/null. False at once when the program cannot be started.
bool RunProgram(const std::string& file, const std::string& parameters, int show);

// Starts the program that COMMAND_LINE names first (quoted or not) as a child of
// this process. The child's pid, or -1 with *error holding the errno.
pid_t CreateChildProcess(const std::string& command_line, int* error);
// Waits until the child ends; its exit status as waitpid reports it.
int WaitForChildProcess(pid_t pid);

// Splits TEXT into words with the shell's quoting: '...', "...", and backslash.
std::vector<std::string> SplitShellWords(const std::string& text);

}  // namespace tolmara::platform
