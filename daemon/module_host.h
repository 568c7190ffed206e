// The authentication module loaded once from the installation directory, and
// its instances: one per worker, each made and released on the thread that uses it.
#pragma once
#include <memory>
#include <string>

#include "authmod/mod_desc.h"

namespace tolmara::daemon {

// The exports a module may have beside get_mod; null where it has none.
struct ModuleExtensions {
  get_mod_outcome_function outcome = nullptr;
  mod_end_request_function end_request = nullptr;
};

class ModuleLibrary {
 public:
  // Loads <dir>/libdrusket.so and asks for its descriptor. Null with *error on failure.
  static std::unique_ptr<ModuleLibrary> Load(const std::string& install_dir, std::string* error);
  ~ModuleLibrary();

  const mod_desc& module() const { return *descriptor_; }
  const ModuleExtensions& extensions() const { return extensions_; }

  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

 private:
  ModuleLibrary(void* library, const mod_desc* descriptor, ModuleExtensions extensions)
      : library_(library), descriptor_(descriptor), extensions_(extensions) {}
  void* library_;
  const mod_desc* descriptor_;
  ModuleExtensions extensions_;
};

class ModuleHost {
 public:
  // Calls init; the settings path and the log must be in place. Null with *error
  // (the module's own text, read on this thread) on failure.
  static std::unique_ptr<ModuleHost> Create(const ModuleLibrary& library, std::string* error);
  ~ModuleHost();  // destroys the instance

  const mod_desc& module() const { return *descriptor_; }
  mod_handle handle() const { return handle_; }

  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;

 private:
  ModuleHost(const mod_desc* descriptor, mod_handle handle) : descriptor_(descriptor), handle_(handle) {}
  const mod_desc* descriptor_;
  mod_handle handle_;
};

}  // namespace tolmara::daemon
