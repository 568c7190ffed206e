// A private scratch file for fuzzers whose parser reads from a path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tolmara::fuzz {

// The path of a file in a directory of this process's own, holding exactly DATA.
std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size);

}  // namespace tolmara::fuzz
