/*
 * Load opens the module library and resolves its get_mod descriptor, plus the optional
 * get_mod_outcome and mod_end_request exports. Create calls the descriptor's init for one
 * instance, and the matching ModuleHost destroys that handle through the same descriptor. A host
 * keeps a pointer into the library's descriptor, so a ModuleLibrary must outlive every ModuleHost
 * made from it.
 */
#include "daemon/module_host.h"

#include <dlfcn.h>

#include "common/tolmara_names.h"

namespace tolmara::daemon {

std::unique_ptr<ModuleLibrary> ModuleLibrary::Load(const std::string& install_dir, std::string* error) {
  const std::string path = install_dir + "/" + names::kModuleLibrary;
  // Never unloaded: the ODBC driver manager it brings, and a worker left in a
  // driver call at the stop, may still run its code until the process ends.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) {
    *error = std::string("cannot load the module: ") + ::dlerror();
    return nullptr;
  }
  // A missing get_mod symbol and a get_mod that returns null are both reported as no descriptor.
  auto get_mod = reinterpret_cast<get_mod_function>(::dlsym(library, "get_mod"));
  const mod_desc* descriptor = get_mod ? get_mod() : nullptr;
  if (descriptor == nullptr) {
    *error = path + " has no module descriptor";
    ::dlclose(library);
    return nullptr;
  }
  ModuleExtensions extensions;
  // dlsym gives null for an export the module lacks, which ModuleExtensions treats as absent.
  extensions.outcome = reinterpret_cast<get_mod_outcome_function>(::dlsym(library, "get_mod_outcome"));
  extensions.end_request = reinterpret_cast<mod_end_request_function>(::dlsym(library, "mod_end_request"));
  return std::unique_ptr<ModuleLibrary>(new ModuleLibrary(library, descriptor, extensions));
}

ModuleLibrary::~ModuleLibrary() { ::dlclose(library_); }

std::unique_ptr<ModuleHost> ModuleHost::Create(const ModuleLibrary& library, std::string* error) {
  const mod_desc& module = library.module();
  mod_handle handle = module.init();
  if (handle == nullptr) {
    *error = std::string("module init failed: ") + module.get_error();
    return nullptr;
  }
  return std::unique_ptr<ModuleHost>(new ModuleHost(&module, handle));
}

ModuleHost::~ModuleHost() { descriptor_->destroy(handle_); }

}  // namespace tolmara::daemon
