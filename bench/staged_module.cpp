/*
 * Loads the staged authentication library once per process and takes its descriptor from the
 * get_mod export. RunAuthLoop makes one instance per benchmark run with init and destroys it
 * afterwards.
 */
#include "staged_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

const mod_desc& Module() {
  // A function-local static, so the library is opened once. It is never closed, so the descriptor
  // stays valid for the whole process.
  static const mod_desc* module = [] {
    void* library = ::dlopen((std::string(TOLMARA_STAGE_DIR) + "/libdrusket.so").c_str(), RTLD_NOW);
    if (library == nullptr) {
      std::fprintf(stderr, "%s\n", ::dlerror());
      std::exit(1);
    }
    return reinterpret_cast<get_mod_function>(::dlsym(library, "get_mod"))();
  }();
  return *module;
}

void RunAuthLoop(benchmark::State& state, const char* user, const char* password) {
  mod_handle handle = Module().init();
  for (auto _ : state) {
    if (Module().auth(handle, user, password) != 0) {
      state.SkipWithError(Module().get_error());
      break;
    }
  }
  Module().destroy(handle);
  state.SetItemsProcessed(state.iterations());
}
