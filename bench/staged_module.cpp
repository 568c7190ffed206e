#include "staged_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

const mod_desc& Module() {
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
