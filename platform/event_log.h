// The application event log and the debugger output.
#pragma once
#include <string>

namespace tolmara::platform {

// One information event under SOURCE: a syslog line (facility daemon, level info),
// or a line "SOURCE: TEXT" appended to $TOLMARA_EVENTLOG_FILE when that is set.
// False when the event could not be written.
bool ReportInfoEvent(const std::string& source, const std::string& text);

// One line on standard error, where a debugger would have shown it.
void OutputDebugLine(const std::string& text);

}  // namespace tolmara::platform
