/*
 * Writes information events either to syslog under the given source or, when TOLMARA_EVENTLOG_FILE
 * names a file, as appended "SOURCE: TEXT" lines there. Debugger output is a line on standard
 * error.
 */
#include "platform/event_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tolmara::platform {

bool ReportInfoEvent(const std::string& source, const std::string& text) {
  const char* file = std::getenv("TOLMARA_EVENTLOG_FILE");
  // An empty variable counts as unset and goes to syslog.
  if (file == nullptr || *file == '\0') {
    ::openlog(source.c_str(), LOG_PID, LOG_DAEMON);
    ::syslog(LOG_INFO, "%s", text.c_str());
    ::closelog();
    // syslog reports no result, so this path always returns true.
    return true;
  }
  // One write of the whole line with O_APPEND keeps lines from several processes whole.
  int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string line = source + ": " + text + "\n";
  // A short write counts as a failure, just like an error.
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return written;
}

void OutputDebugLine(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace tolmara::platform
