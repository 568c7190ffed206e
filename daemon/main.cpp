/*
 * Passes the command line on; its result is the exit status.
 */
#include "daemon/daemon_program.h"

int main(int argc, char** argv) { return tolmara::daemon::RunDaemonProgram(argc, argv); }
