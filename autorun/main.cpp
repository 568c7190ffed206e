/*
 * Entry point of the autorun program: it parses options against kProgram, and when Answer yields
 * an exit code it returns that code. Otherwise it hands the process to RunServiceProgram.
 */
#include <cstdio>

#include "autorun/autorun_service.h"
#include "common/program_options.h"

namespace {

constexpr tolmara::options::ProgramOptions kProgram{
    "TolmaraAutoRun",
    "The boot-time service that starts TolmaraConf -Hide; the service manager runs it (NOTIFY_SOCKET set).", {}};

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = tolmara::options::Parse(kProgram, argc, argv);
  if (const auto code = tolmara::options::Answer(kProgram, parsed, stdout, stderr)) return *code;
  return tolmara::autorun::RunServiceProgram();
}
