// The levelled text log shared by everything in the process.
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "runtime/line_escape.h"
#include "runtime/txtlog_internal.h"
#include "runtime/vantrel.h"

namespace {

constexpr const char* kLevelNames[] = {"EMERG", "ALERT",  "CRIT", "ERR", "WARNING",
                                       "NOTICE", "INFO", "DEBUG", "NONE"};
constexpr int kHighestLevel = 8;
constexpr int kWrapMargin = 256;
constexpr int kSmallestLimit = 512;
constexpr mode_t kNewFileMode = 0600;  // lines name users and clients
constexpr size_t kMessageSize = 1024;

std::time_t SystemClock() { return std::time(nullptr); }

struct LogState {
  char name[256] = {};
  char directory[520] = {};
  std::atomic<int> threshold = 7;  // read without the lock: most lines are filtered out
  int size_limit = 0;
  int daily = 0;
  int open_day = -1;
  std::time_t stamped_second = -1;  // localtime_r takes a process-wide lock of its own
  std::tm stamp{};
  std::FILE* file = nullptr;
  tolmara::runtime::LogClock clock = SystemClock;
  std::mutex lock;  // the daemon logs from more than one thread
};

LogState log_state;

void CopyCut(char* destination, size_t capacity, const char* source) {
  std::strncpy(destination, source ? source : "", capacity - 1);
  destination[capacity - 1] = '\0';
}

// Creates the file if needed, makes it writable and opens it for writing at its end
// without append mode, so that the wrap can move the position back to the start.
std::FILE* OpenLogFile(const char* path) {
  const int creating = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kNewFileMode);
  if (creating < 0) return nullptr;
  ::close(creating);
  struct stat info {};
  if (::stat(path, &info) == 0 && (info.st_mode & S_IWUSR) == 0) ::chmod(path, info.st_mode | S_IWUSR);
  std::FILE* file = std::fopen(path, "r+");
  if (file != nullptr) std::fseek(file, 0, SEEK_END);
  return file;
}

// A path that does not fit is not cut: writing to a different file would be worse.
bool BuildPath(const std::tm& now, char (&path)[260]) {
  int length = log_state.daily
                   ? std::snprintf(path, sizeof path, "%s/%d%02d%02d.log", log_state.directory,
                                   now.tm_year + 1900, now.tm_mon + 1, now.tm_mday)
                   : std::snprintf(path, sizeof path, "%s/%s.log", log_state.directory, log_state.name);
  return length >= 0 && static_cast<size_t>(length) < sizeof path;
}

const std::tm& Now() {
  const std::time_t seconds = log_state.clock();
  if (seconds != log_state.stamped_second) {
    ::localtime_r(&seconds, &log_state.stamp);
    log_state.stamped_second = seconds;
  }
  return log_state.stamp;
}

bool EnsureFileFor(const std::tm& now) {
  if (log_state.file != nullptr && (!log_state.daily || log_state.open_day == now.tm_mday)) return true;
  if (log_state.daily) {
    log_state.open_day = now.tm_mday;
    if (log_state.file != nullptr) std::fclose(log_state.file);
    log_state.file = nullptr;
  }
  char path[260];
  if (BuildPath(now, path)) log_state.file = OpenLogFile(path);
  return log_state.file != nullptr;
}

}  // namespace

namespace tolmara::runtime {
void SetLogClock(LogClock clock) {
  std::lock_guard<std::mutex> hold(log_state.lock);
  log_state.clock = clock ? clock : SystemClock;
  log_state.stamped_second = -1;
}

void ResetLog() {
  std::lock_guard<std::mutex> hold(log_state.lock);
  if (log_state.file != nullptr) std::fclose(log_state.file);
  log_state.file = nullptr;
  log_state.name[0] = log_state.directory[0] = '\0';
  log_state.threshold = 7;
  log_state.size_limit = 0;
  log_state.daily = 0;
  log_state.open_day = -1;
  log_state.clock = SystemClock;
  log_state.stamped_second = -1;
}
}  // namespace tolmara::runtime

extern "C" int txtlog_init(const char* name, const char* directory) {
  std::lock_guard<std::mutex> hold(log_state.lock);
  CopyCut(log_state.name, sizeof log_state.name, name);
  CopyCut(log_state.directory, sizeof log_state.directory, directory);
  log_state.open_day = -1;
  return 0;
}

extern "C" int txtlog_level(int level) {
  std::lock_guard<std::mutex> hold(log_state.lock);
  if (level >= 0 && level <= 7) log_state.threshold = level;
  return level;
}

extern "C" int txtlog_maxsize(int size) {
  std::lock_guard<std::mutex> hold(log_state.lock);
  log_state.size_limit = size <= 0 ? 0 : (size < kSmallestLimit ? kSmallestLimit : size);
  return log_state.size_limit;
}

extern "C" int txtlog_everyday(int flag) {
  std::lock_guard<std::mutex> hold(log_state.lock);
  log_state.daily = flag != 0 ? 1 : 0;
  return log_state.daily;
}

extern "C" int txtlog_str_level(const char* name) {
  if (name == nullptr) return 0;
  for (int level = 0; level <= 7; ++level)
    if (::strcasecmp(name, kLevelNames[level]) == 0) return level;
  return 0;
}

extern "C" int txtlog(int level, const char* tag, const char* format, ...) {
  // Outside 0..8 is no level at all; such a line is dropped like one above the threshold.
  if (level < 0 || level > kHighestLevel) return 0;
  if (level > log_state.threshold.load(std::memory_order_relaxed)) return 0;

  // Formatted before the lock, so that workers queue only for the write.
  char message[kMessageSize] = {};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, 1023, format, arguments);  // keeps at most 1022 characters
  va_end(arguments);
  // One call is always one line: nothing from the network can forge a line or hide in the file.
  const std::string escaped_message = tolmara::runtime::EscapeLineBreakers(message);
  const std::string escaped_tag = tolmara::runtime::EscapeLineBreakers(tag ? tag : "");

  std::lock_guard<std::mutex> hold(log_state.lock);
  const std::tm& now = Now();
  if (!EnsureFileFor(now)) return 1;
  std::FILE* file = log_state.file;
  std::fprintf(file, "[%04d-%02d-%02d %02d:%02d:%02d] [%s] [%s] [%s] %s\n", now.tm_year + 1900, now.tm_mon + 1,
               now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, kLevelNames[level], log_state.name,
               escaped_tag.c_str(), escaped_message.c_str());
  if (log_state.size_limit > 0 && std::ftell(file) >= log_state.size_limit - kWrapMargin) std::fseek(file, 0, SEEK_SET);
  std::fflush(file);
  return 0;
}
