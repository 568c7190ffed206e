// The runtime's settings reader and the daemon's reading of its settings over
// any settings file: no read beyond a buffer, no crash, a result that fits.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "daemon/daemon_settings.h"
#include "fuzz/fuzz_file.h"
#include "runtime/vantrel.h"

namespace {

constexpr const char* kLookups[][2] = {
    {"Radius", "Port"}, {"Radius", "ShareSecret"}, {"AdoCfg", "ConnectionString"}, {"Clients", "lab"}, {"", ""},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = tolmara::fuzz::WriteScratchFile("tolmara.ini", data, size);
  for (const auto& lookup : kLookups) {
    char value[1024];
    std::memset(value, 0x5A, sizeof value);
    const int length = config_file_get(path.c_str(), lookup[0], lookup[1], value);
    if (length < 0 || length > 1022) std::abort();
    if (length > 0 && value[length] != '\0') std::abort();
  }
  (void)tolmara::daemon::ReadDaemonSettings(path);
  return 0;
}
