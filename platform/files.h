// File-system steps that several stand-ins share.
#pragma once
#include <sys/types.h>

#include <string>

namespace tolmara::platform {

// Creates PATH and every missing parent with MODE; false with *error otherwise.
bool MakeDirectories(const std::string& path, mode_t mode, std::string* error);

// True when both paths name the same file (device and inode).
bool SameFile(const std::string& a, const std::string& b);

enum class AtomicWrite { kDone, kCannotCreate, kWriteFailed, kCannotReplace };

// Writes CONTENT to a temporary file beside PATH and renames it over PATH, so a
// reader sees the old file or the new one and never a part. An existing file
// keeps its mode (and its owner, where the writer may set it); a new one gets
// NEW_FILE_MODE. On failure nothing is left behind and PATH is untouched;
// *error holds the errno.
AtomicWrite WriteFileAtomically(const std::string& path, const std::string& content, mode_t new_file_mode,
                                int* error);

}  // namespace tolmara::platform
