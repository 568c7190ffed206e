// The boot-time service that starts the console hidden.
#pragma once
#include <cstdint>
#include <string>

namespace tolmara::autorun {

// Process entry: hands the service to the dispatcher. Always 0, as the exit code.
int RunServiceProgram();

void ServiceMain(int argc, char** argv);
void ServiceHandler(uint32_t control);
// The worker: starts "<dir>/TolmaraConf" -Hide and waits for it to end.
void mainfun();
void ReportInfoEvent(const std::string& text);

// The console's command line for DIRECTORY, or empty when it would not fit the
// 259 characters the service has room for.
std::string ConsoleCommandLine(const std::string& directory);

}  // namespace tolmara::autorun
