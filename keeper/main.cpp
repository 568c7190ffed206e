#include <cstdio>
#include <cstdlib>

#include "keeper/check_interval.h"
#include "keeper/keeper.h"
#include "platform/module_dir.h"

int main(int argc, char** argv) {
  using namespace tolmara::keeper;
  const auto interval = ParseCheckInterval(std::getenv(kCheckIntervalVariable));
  return Keeper(tolmara::platform::GetModuleDir(), stdout, interval).Run(argc, argv);
}
