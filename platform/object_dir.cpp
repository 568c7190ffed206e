/*
 * Chooses one directory for the named objects' files from an environment override, the effective
 * user and the runtime directory, and builds each object's path inside it.
 */
#include "object_dir.h"

#include "platform/files.h"

#include <unistd.h>

#include <cstdlib>

namespace tolmara::platform {
namespace {

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string ObjectDirectory() {
  // A variable set to an empty string counts as unset, here and for XDG_RUNTIME_DIR.
  if (std::string dir = EnvOrEmpty("TOLMARA_OBJECT_DIR"); !dir.empty()) return dir;
  if (::geteuid() == 0) return "/run/tolmara";
  if (std::string runtime = EnvOrEmpty("XDG_RUNTIME_DIR"); !runtime.empty()) return runtime + "/tolmara";
  return "/tmp/tolmara-" + std::to_string(::geteuid());
}

bool EnsureObjectDirectory(std::string* error) {
  return MakeDirectories(ObjectDirectory(), 0700, error);
}

std::string ObjectPath(const std::string& name, const char* kind) {
  return ObjectDirectory() + "/" + name + "." + kind;
}

}  // namespace tolmara::platform
