// How every program finds its neighbouring files.
#pragma once
#include <string>

namespace tolmara::platform {

// Directory of the running program file, without a trailing '/'.
std::string GetModuleDir();

// Directory of the program or shared library that contains ADDRESS.
std::string GetModuleDirOf(const void* address);

}  // namespace tolmara::platform
