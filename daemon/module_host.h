// The authentication module loaded from the installation directory, with one
// instance created after the settings path and the log are in place.
#pragma once
#include <memory>
#include <string>

#include "authmod/mod_desc.h"

namespace tolmara::daemon {

class ModuleHost {
 public:
  // Loads <dir>/libdrusket.so, asks for its descriptor and creates an instance.
  // Null with *error (the module's own text where it gave one) on failure.
  static std::unique_ptr<ModuleHost> Load(const std::string& install_dir, std::string* error);
  ~ModuleHost();  // destroys the instance and unloads the module

  const mod_desc& module() const { return *descriptor_; }
  mod_handle handle() const { return handle_; }

  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;

 private:
  ModuleHost(void* library, const mod_desc* descriptor, mod_handle handle)
      : library_(library), descriptor_(descriptor), handle_(handle) {}
  void* library_;
  const mod_desc* descriptor_;
  mod_handle handle_;
};

}  // namespace tolmara::daemon
