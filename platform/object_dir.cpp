#include "object_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tolmara::platform {
namespace {

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool MakeDirectories(const std::string& path, std::string* error) {
  for (size_t slash = 1; slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = prefix + ": " + std::strerror(errno);
      return false;
    }
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::string ObjectDirectory() {
  if (std::string dir = EnvOrEmpty("TOLMARA_OBJECT_DIR"); !dir.empty()) return dir;
  if (::geteuid() == 0) return "/run/tolmara";
  if (std::string runtime = EnvOrEmpty("XDG_RUNTIME_DIR"); !runtime.empty()) return runtime + "/tolmara";
  return "/tmp/tolmara-" + std::to_string(::geteuid());
}

bool EnsureObjectDirectory(std::string* error) {
  return MakeDirectories(ObjectDirectory(), error);
}

std::string ObjectPath(const std::string& name, const char* kind) {
  return ObjectDirectory() + "/" + name + "." + kind;
}

}  // namespace tolmara::platform
