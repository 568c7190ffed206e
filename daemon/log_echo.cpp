#include "daemon/log_echo.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>

namespace tolmara::daemon {
namespace {

constexpr std::chrono::milliseconds kLookEvery{100};

off_t SizeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_size : 0;
}

}  // namespace

LogEcho::LogEcho(std::string log_dir, std::FILE* to) : log_dir_(std::move(log_dir)), to_(to) {
  path_ = TodaysPath();
  offset_ = SizeOf(path_);
  thread_ = std::thread(&LogEcho::Run, this);
}

LogEcho::~LogEcho() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  Flush();
}

// The runtime's name for the day's file: YYYYMMDD.log in local time.
std::string LogEcho::TodaysPath() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char name[32];
  std::snprintf(name, sizeof name, "/%04d%02d%02d.log", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return log_dir_ + name;
}

void LogEcho::Flush() {
  std::lock_guard<std::mutex> hold(lock_);
  CopyNewLines();
}

// At midnight the rest of yesterday's file first, then today's from its start.
void LogEcho::CopyNewLines() {
  CopyRest();
  if (const std::string today = TodaysPath(); today != path_) {
    path_ = today;
    offset_ = 0;
    CopyRest();
  }
}

// Whole lines only: a line being written is copied at the next look.
void LogEcho::CopyRest() {
  std::FILE* file = std::fopen(path_.c_str(), "rb");
  if (file == nullptr) return;
  if (SizeOf(path_) < offset_) offset_ = 0;  // a new file under the same name
  std::fseek(file, offset_, SEEK_SET);
  std::string line;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    line.push_back(static_cast<char>(c));
    if (c != '\n') continue;
    std::fputs(line.c_str(), to_);
    offset_ += static_cast<off_t>(line.size());
    line.clear();
  }
  std::fflush(to_);
  std::fclose(file);
}

void LogEcho::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stopping_) {
    wake_.wait_for(hold, kLookEvery, [this] { return stopping_; });
    CopyNewLines();
  }
}

}  // namespace tolmara::daemon
