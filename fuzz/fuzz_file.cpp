// Scratch files live in one temporary directory per fuzzing process.
#include "fuzz/fuzz_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tolmara::fuzz {
namespace {

const std::string& ScratchDir() {
  // Made once per process, with thread-safe static initialisation. mkdtemp creates the directory,
  // and a failure aborts the run.
  static const std::string dir = [] {
    char pattern[] = "/tmp/tolmara-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) std::abort();
    return std::string(made);
  }();
  return dir;
}

}  // namespace

std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
  const std::string path = ScratchDir() + "/" + name;
  // "wb" truncates, so each input replaces the last one under the same name.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  // An empty input leaves an empty file.
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return path;
}

}  // namespace tolmara::fuzz
