// tolmarad --check: what the daemon would start with, tried without serving.
#pragma once
#include <cstdio>
#include <optional>
#include <string>

namespace tolmara::daemon {

// Reads the settings of INSTALL_DIR and prints each one in force (secrets
// redacted), loads the module, and runs the password lookup of USER, or without
// one a lookup that only shows the database answers. 0 when all is well, 1 with
// the reason otherwise. Writes nothing to the daemon's log.
int CheckInstallation(const std::string& install_dir, const std::optional<std::string>& user, std::FILE* out);

}  // namespace tolmara::daemon
