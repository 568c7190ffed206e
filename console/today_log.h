// The daemon's log of one day, as the running-state page opens it.
#pragma once
#include <ctime>
#include <string>

namespace tolmara::console {

// INSTALL_DIR/log/YYYYMMDD.log for the local date of WHEN.
std::string DayLogPath(const std::string& install_dir, std::time_t when);

// PATH as one word for the shell-style splitting of a launch's parameters.
std::string ShellQuoted(const std::string& path);

}  // namespace tolmara::console
