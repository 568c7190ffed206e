// Keeps the day's log file within LogMaxSize without losing what it held: a full
// file is set aside as part 1 (20261213.1.log), the older parts move up one, the
// oldest beyond the kept number is removed, and the runtime's log is told to open
// the day's file anew. The runtime's own limit would wrap the file to its start
// and overwrite the day's first lines, which a flood could do at will.
#pragma once
#include <ctime>
#include <mutex>
#include <string>

namespace tolmara::daemon {

class LogRotation {
 public:
  // Files of the day in DIRECTORY, each kept below MAX_SIZE bytes (0: no limit);
  // KEPT_PARTS full files kept beside the day's file. LOG_NAME is what the
  // runtime's log was set up with.
  LogRotation(std::string directory, std::string log_name, long max_size, int kept_parts)
      : directory_(std::move(directory)), log_name_(std::move(log_name)), max_size_(max_size),
        kept_parts_(kept_parts) {}

  // Sets the day's file aside when it has reached the limit; cheap otherwise (one
  // stat). Safe from any thread; one rotates while the others go on.
  void Check();

  // The path of the day's file for NOW, and of its part PART (1 and up).
  std::string DayFile(std::time_t now, int part = 0) const;

 private:
  void Rotate(std::time_t now);

  const std::string directory_;
  const std::string log_name_;
  const long max_size_;
  const int kept_parts_;
  std::mutex rotating_;
  bool failed_ = false;  // a rename failed: the runtime's wrap is the last resort, once
};

}  // namespace tolmara::daemon
