// tolmarad --foreground: the day's log file copied to standard error as it grows,
// so that every line (the module's too) shows on the terminal as well.
#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace tolmara::daemon {

class LogEcho {
 public:
  // Copies the lines written from now on to the files of LOG_DIR (one a day) to TO.
  LogEcho(std::string log_dir, std::FILE* to);
  ~LogEcho();  // copies what is left, then stops
  // Copies what has been written so far, now.
  void Flush();

  LogEcho(const LogEcho&) = delete;
  LogEcho& operator=(const LogEcho&) = delete;

 private:
  std::string TodaysPath() const;
  void CopyNewLines();  // under lock_
  void CopyRest();      // of path_, under lock_
  void Run();

  const std::string log_dir_;
  std::FILE* const to_;
  std::string path_;  // the file being followed
  off_t offset_ = 0;  // how much of it has been copied
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tolmara::daemon
