/*
 * Fills a buffer from getrandom, looping over short reads and retrying interrupted calls.
 */
#include "platform/random_bytes.h"

#include <sys/random.h>

#include <cerrno>

namespace tolmara::platform {

std::string RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  for (size_t filled = 0; filled < count;) {
    const ssize_t got = ::getrandom(bytes.data() + filled, count - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    // Any other error, or a read of zero bytes, yields empty rather than partial bytes.
    if (got <= 0) return {};
    filled += static_cast<size_t>(got);
  }
  return bytes;
}

}  // namespace tolmara::platform
