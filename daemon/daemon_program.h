// tolmarad's command line: serve (on a terminal too), check the installation, or
// protect a shared secret.
#pragma once

namespace tolmara::daemon {

// The process exit code.
int RunDaemonProgram(int argc, const char* const argv[]);

}  // namespace tolmara::daemon
