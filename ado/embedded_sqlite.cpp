#include "ado/embedded_sqlite.h"

#include <dlfcn.h>
#include <sqlite3.h>

namespace tolmara::ado {

// Loaded by its name as the driver's own dependency is. Inside the module the
// installation directory is searched first; whoever can put a library there can
// replace the module itself, so that opens nothing new.
void TurnOffSqliteAllocationCounts() {
  void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  using Config = int (*)(int, ...);
  if (auto config = reinterpret_cast<Config>(dlsym(library, "sqlite3_config"))) config(SQLITE_CONFIG_MEMSTATUS, 0);
  // not closed: unloading would bring the library back with its defaults
}

}  // namespace tolmara::ado
