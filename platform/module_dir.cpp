/*
 * Finds the directory of the running executable, or of the program or shared library containing a
 * given address, by resolving a path and cutting it at its last '/'. An empty result means the
 * path could not be found.
 */
#include "module_dir.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace tolmara::platform {
namespace {

std::string DirectoryPart(const std::string& path) {
  // For example "/usr/bin/tool" gives "/usr/bin", and a path with no '/' gives empty.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string GetModuleDir() {
  char path[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return DirectoryPart(std::string(path, static_cast<size_t>(length)));
}

std::string GetModuleDirOf(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  char* resolved = ::realpath(info.dli_fname, nullptr);
  if (resolved == nullptr) return DirectoryPart(info.dli_fname);
  std::string directory = DirectoryPart(resolved);
  std::free(resolved);
  return directory;
}

}  // namespace tolmara::platform
