/*
 * Check is the cheap gate and may be called from any thread: it stats the day's file, and only
 * once that file has reached max_size_ does it try rotating_ without waiting. Rotate moves the
 * older parts up one, sets the day's file aside as part 1 and reopens the runtime's log. After a
 * failed rename, failed_ hands the limit to the runtime's wrapping, and Check rotates no more.
 */
#include "daemon/log_rotation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/vantrel.h"

namespace tolmara::daemon {
namespace {

constexpr char kTag[] = "daemon";

// -1 when the file is missing or cannot be stat'ed, which counts as below any positive limit.
long SizeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

}  // namespace

std::string LogRotation::DayFile(std::time_t now, int part) const {
  std::tm day{};
  ::localtime_r(&now, &day);
  char name[32];
  // Part 0 is the day's file itself, YYYYMMDD.log; part 2 is YYYYMMDD.2.log.
  if (part == 0) std::snprintf(name, sizeof name, "%04d%02d%02d.log", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  else std::snprintf(name, sizeof name, "%04d%02d%02d.%d.log", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, part);
  return directory_ + "/" + name;
}

void LogRotation::Check() {
  if (max_size_ <= 0) return;
  const std::time_t now = std::time(nullptr);
  if (SizeOf(DayFile(now)) < max_size_) return;
  // try_to_lock: a thread that finds a rotation under way goes on writing instead of waiting for
  // it.
  std::unique_lock<std::mutex> hold(rotating_, std::try_to_lock);
  if (!hold.owns_lock() || failed_) return;
  if (SizeOf(DayFile(now)) >= max_size_) Rotate(now);  // not already done by another thread
}

// Lines written between the rename and the runtime's reopening land at the end
// of part 1, where they are kept.
void LogRotation::Rotate(std::time_t now) {
  // Example with kept_parts_ = 3: part 3 is removed, 2 becomes 3, 1 becomes 2, then the day's file
  // becomes part 1.
  std::remove(DayFile(now, kept_parts_).c_str());
  for (int part = kept_parts_ - 1; part >= 1; --part)
    std::rename(DayFile(now, part).c_str(), DayFile(now, part + 1).c_str());
  if (std::rename(DayFile(now).c_str(), DayFile(now, 1).c_str()) != 0) {
    failed_ = true;
    // failed_ stays set, so this branch runs at most once.
    txtlog_maxsize(static_cast<int>(max_size_));
    txtlog(TXTLOG_ERR, kTag, "cannot set the full log file aside (%s): it wraps to its start from now on",
           std::strerror(errno));
    return;
  }
  txtlog_init(log_name_.c_str(), directory_.c_str());  // the next line opens the day's file anew
  txtlog(TXTLOG_INFO, kTag, "log file reached Radius/LogMaxSize = %ld bytes; its earlier lines are in %s", max_size_,
         DayFile(now, 1).c_str());
}

}  // namespace tolmara::daemon
