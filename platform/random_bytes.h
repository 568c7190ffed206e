// Unpredictable bytes from the kernel's CSPRNG, for values an attacker must not guess.
#pragma once
#include <cstddef>
#include <string>

namespace tolmara::platform {

// COUNT random bytes, or empty when the kernel could not supply them.
std::string RandomBytes(size_t count);

}  // namespace tolmara::platform
