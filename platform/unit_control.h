// Asking the service manager to start or stop a unit: systemctl, run and waited for.
#pragma once
#include <string>

namespace tolmara::platform {

// A name systemctl takes as one unit and nothing else: letters, digits and
// "_.@:-", ending in ".service".
bool IsServiceUnitName(const std::string& unit);

// Runs "systemctl VERB UNIT" (found on PATH) and waits for it; true when it
// succeeded. False at once for a UNIT that is not a service unit's name.
bool ControlUnit(const std::string& verb, const std::string& unit);

}  // namespace tolmara::platform
