#include "platform/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace tolmara::platform {
namespace {

std::string Unquoted(const std::string& file) {
  if (file.size() >= 2 && file.front() == '"' && file.back() == '"') return file.substr(1, file.size() - 2);
  return file;
}

void ReportErrno(int report_fd) {
  int failure = errno;
  (void)!::write(report_fd, &failure, sizeof failure);
}

// Runs in the new program's process, between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecChild(char* const argv[], bool hidden, int report_fd) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);  // a starter's blocked signals must not leak
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2})
    ::signal(signal_number, SIG_DFL);
  if (hidden) {
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      for (int target = 0; target <= 2; ++target) ::dup2(null_fd, target);
      if (null_fd > 2) ::close(null_fd);
    }
  }
  if (argv[0][0] == '/' || argv[0][0] == '.') ::execv(argv[0], argv);
  else ::execvp(argv[0], argv);
  ReportErrno(report_fd);
  ::_exit(127);
}

// The intermediate child detaches into a new session and leaves at once, so the
// program is adopted by init and never becomes our zombie.
[[noreturn]] void DetachAndExec(char* const argv[], bool hidden, int report_fd) {
  ::setsid();
  pid_t grandchild = ::fork();
  if (grandchild == 0) ExecChild(argv, hidden, report_fd);
  if (grandchild < 0) ReportErrno(report_fd);
  ::_exit(0);
}

// Forks and execs WORDS; the pid of the direct child, or -1 with *error.
pid_t Spawn(std::vector<std::string> words, bool detached, bool hidden, int* error) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    *error = errno;
    return -1;
  }
  pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    if (detached) DetachAndExec(argv.data(), hidden, report[1]);
    ExecChild(argv.data(), hidden, report[1]);
  }
  ::close(report[1]);
  if (child < 0) {
    *error = errno;
    ::close(report[0]);
    return -1;
  }
  if (detached) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // The pipe closes on a successful exec; an errno arrives when it failed.
  int failure = 0;
  ssize_t got;
  while ((got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == 0) return child;
  *error = failure;
  if (!detached) ::waitpid(child, nullptr, 0);
  return -1;
}

}  // namespace

bool RunProgram(const std::string& file, const std::string& parameters, int show) {
  const std::string program = Unquoted(file);
  if (program.empty()) return false;
  std::vector<std::string> words = SplitShellWords(parameters);
  words.insert(words.begin(), program);
  int error = 0;
  return Spawn(std::move(words), true, show != 1, &error) > 0;
}

pid_t CreateChildProcess(const std::string& command_line, int* error) {
  std::vector<std::string> words = SplitShellWords(command_line);
  if (words.empty() || words[0].empty()) {
    *error = ENOENT;
    return -1;
  }
  return Spawn(std::move(words), false, false, error);
}

int WaitForChildProcess(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace tolmara::platform
