#include <cstdio>

#include "keeper/keeper.h"
#include "platform/module_dir.h"

int main(int argc, char** argv) {
  return tolmara::keeper::Keeper(tolmara::platform::GetModuleDir(), stdout).Run(argc, argv);
}
