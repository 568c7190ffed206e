/*
 * Entry point of the keeper program. The shared option parser may give an exit code of its own,
 * which is returned at once. Otherwise the keeper is built from the program's own directory,
 * standard output and the interval read from the environment, and runs.
 */
#include <cstdio>
#include <cstdlib>

#include "common/program_options.h"
#include "keeper/check_interval.h"
#include "keeper/keeper.h"
#include "platform/module_dir.h"

namespace {

constexpr tolmara::options::Option kOptions[] = {
    {"-stop", nullptr, nullptr, "stop the running keeper (as the first argument)"},
};
constexpr tolmara::options::ProgramOptions kProgram{
    "Tolmara_Keeper", "Starts tolmarad beside it again whenever it has died; looks every 10 seconds.", kOptions,
    true};

}  // namespace

int main(int argc, char** argv) {
  using namespace tolmara::keeper;
  const auto parsed = tolmara::options::Parse(kProgram, argc, argv);
  if (const auto code = tolmara::options::Answer(kProgram, parsed, stdout, stderr)) return *code;
  const auto interval = ParseCheckInterval(std::getenv(kCheckIntervalVariable));
  // Run gets argv unchanged, so "-stop" takes effect only as the first argument.
  return Keeper(tolmara::platform::GetModuleDir(), stdout, interval).Run(argc, argv);
}
