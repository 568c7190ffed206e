// Where named mutexes and events live: one directory per user (or per test).
#pragma once
#include <string>

namespace tolmara::platform {

// $TOLMARA_OBJECT_DIR, else /run/tolmara for root, else $XDG_RUNTIME_DIR/tolmara,
// else /tmp/tolmara-<uid>.
std::string ObjectDirectory();

// Creates the object directory (mode 0700) when missing; false with a reason otherwise.
bool EnsureObjectDirectory(std::string* error);

// The file that stands for object NAME of one kind ("mutex" or "event").
std::string ObjectPath(const std::string& name, const char* kind);

}  // namespace tolmara::platform
