// Helpers shared by the tests: temporary directories, environment, staged programs.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolmara::testing {

// A fresh directory under /tmp, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets an environment variable for the scope and restores the previous value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();

 private:
  std::string name_;
  bool had_value_;
  std::string old_value_;
};

// The staged installation directory of this build, and a file in it; for the
// settings and the user table, the shipped ones (the staged ones may be edited).
std::string StageDir();
std::string StagePath(const std::string& name);

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Polls PREDICATE every 20 ms until it holds or TIMEOUT passes.
bool WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

// A child process started from a program file with its output captured in files.
class Process {
 public:
  Process(const std::string& program, const std::vector<std::string>& args = {});
  ~Process();  // kills the process if it still runs
  pid_t pid() const { return pid_; }
  bool Running();
  // Waits for the end; the exit code, 128+signal when killed, -1000 on time-out.
  int Wait(std::chrono::milliseconds timeout);
  void Kill(int signal_number);
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  TempDir output_;
  pid_t pid_ = -1;
  int status_ = -1;
  bool reaped_ = false;
};

// The threads process PID has now; 0 when it is gone.
int ThreadsOf(pid_t pid);

// Runs BODY in a child process that has dropped to the user nobody; its result
// is the child's exit code. Callers skip when not root.
int RunAsNobody(const std::function<int()>& body);
bool IsRoot();

}  // namespace tolmara::testing

namespace tolmara::testing {

// A copy of the staged installation's FILES in a temporary directory, so that a
// test owns its settings, its log and its object directory.
class Installation {
 public:
  explicit Installation(const std::vector<std::string>& files);
  std::string Path(const std::string& name) const { return dir_.File(name); }
  // Points Radius/Port of the copied default settings at PORT.
  void UsePort(int port);
  // Replaces the first FROM in the copied settings by TO.
  void ReplaceInSettings(const std::string& from, const std::string& to);
  // The daemon's log file of today, log/YYYYMMDD.log.
  std::string TodaysLogPath() const;
  const std::string& dir() const { return dir_.path(); }
  const std::string& object_dir() const { return objects_.path(); }

 private:
  TempDir dir_;
  TempDir objects_;
  ScopedEnv object_env_;
};

// A UDP port that was free a moment ago.
int FreeUdpPort();
// A port of socket TYPE on the IPv4 address given in host byte order that was free a moment ago.
int FreePort(int type, uint32_t address_host_order);

}  // namespace tolmara::testing

namespace tolmara::testing {

// Creates the SQLite database PATH by running SQL through the sqlite3 shell.
void CreateSqliteDatabase(const std::string& path, const std::string& sql);

// The ODBC connection string of a SQLite file through the "SQLite3" driver,
// refusing to create the file when it is missing.
std::string SqliteConnectionString(const std::string& path);

}  // namespace tolmara::testing

namespace tolmara::testing {

// A datagram socket that plays the service manager's end of NOTIFY_SOCKET.
class NotifySocket {
 public:
  NotifySocket();
  ~NotifySocket();
  const std::string& path() const { return path_; }
  // The next notification, or empty after 5 seconds.
  std::string Next();

 private:
  TempDir dir_;
  std::string path_;
  int fd_ = -1;
};

// Asks a daemon and a keeper that tests started (they are no children of the
// test once the keeper or the console launched them) to stop, and waits for them.
void StopServerProcesses();

}  // namespace tolmara::testing
