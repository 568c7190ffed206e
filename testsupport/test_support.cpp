/*
 * Gives tests scoped resources that undo themselves: TempDir removes its tree, ScopedEnv restores
 * a variable, Process kills and reaps a child still running, and Installation pairs two
 * directories with an environment variable naming one. Polling goes through WaitUntil, which
 * Process::Wait and StopServerProcesses build on. Children are made with fork and leave only
 * through exec or _exit, with exit codes 125 to 127 set aside for setup failures.
 */
#include "testsupport/test_support.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/port_probe.h"

namespace tolmara::testing {

int ThreadsOf(pid_t pid) {
  int threads = 0;
  std::error_code ignored;
  // When the process is gone, the missing /proc directory leaves the iterator at its end through
  // the error code, so the count is 0 instead of an exception.
  for (std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task", ignored), end;
       task != end; task.increment(ignored))
    ++threads;
  return threads;
}

TempDir::TempDir() {
  char pattern[] = "/tmp/tolmara-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // mkdtemp makes the directory owner-only; opening it to all users lets a child that RunAsNobody
  // has dropped to another user work in it too.
  std::filesystem::permissions(path_, std::filesystem::perms::all);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a failed removal leaves its files
  // behind without notice.
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  const char* old = std::getenv(name);
  // Whether the variable existed is kept apart from its value, so a variable that was set to an
  // empty string is restored as empty, not unset.
  had_value_ = old != nullptr;
  if (old) old_value_ = old;
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_value_) ::setenv(name_.c_str(), old_value_.c_str(), 1);
  else ::unsetenv(name_.c_str());
}

std::string StageDir() { return TOLMARA_STAGE_DIR; }
// The settings and the user table as they ship: the staged ones are the operator's to edit.
std::string StagePath(const std::string& name) {
  // StagePath("tolmara.ini") gives TOLMARA_DEFAULTS_DIR/tolmara.ini, while StagePath("x") gives
  // TOLMARA_STAGE_DIR/x.
  if (name == "tolmara.ini" || name == "users.db") return std::string(TOLMARA_DEFAULTS_DIR) + "/" + name;
  return StageDir() + "/" + name;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened yields an empty string.
  text << in.rdbuf();
  return text.str();
}

bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    // The predicate is tested before the deadline, so it runs at least once even with a zero
    // timeout, and a true result on the last poll still counts.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

Process::Process(const std::string& program, const std::vector<std::string>& args) {
  // Everything the child needs, argv pointing into words included, is built before fork, so the
  // child only redirects its output and execs.
  const std::string out_path = output_.File("stdout"), err_path = output_.File("stderr");
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    // Exit code 126 marks a failed redirect and 127 a failed exec, both read back by Wait().
    if (!std::freopen(out_path.c_str(), "w", stdout) || !std::freopen(err_path.c_str(), "w", stderr)) _exit(126);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

Process::~Process() {
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool Process::Running() {
  if (reaped_) return false;
  // status_ is only meaningful once reaped_ is set; after that Kill() and the destructor no longer
  // signal this pid.
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

int Process::Wait(std::chrono::milliseconds timeout) {
  // Example: a child ended by SIGKILL (9) gives 137, one that exits with 3 gives 3.
  if (!WaitUntil([&] { return !Running(); }, timeout)) return -1000;
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  return 128 + WTERMSIG(status_);
}

void Process::Kill(int signal_number) {
  if (!reaped_) ::kill(pid_, signal_number);
}

std::string Process::Stdout() const { return ReadFile(output_.File("stdout")); }
std::string Process::Stderr() const { return ReadFile(output_.File("stderr")); }

bool IsRoot() { return ::geteuid() == 0; }

int RunAsNobody(const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    // Groups are cleared and the gid changed before setuid, since after setuid the process may no
    // longer change them; any failure exits with 125.
    if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
        ::setuid(nobody->pw_uid) != 0)
      _exit(125);
    _exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Same encoding as Process::Wait: the exit code, or 128 plus the signal number.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace tolmara::testing

#include <netinet/in.h>
#include <sys/socket.h>

namespace tolmara::testing {

Installation::Installation(const std::vector<std::string>& files)
    : object_env_("TOLMARA_OBJECT_DIR", objects_.path()) {
  for (const std::string& file : files)
    std::filesystem::copy(StagePath(file), dir_.File(file), std::filesystem::copy_options::recursive);
}

std::string Installation::TodaysLogPath() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char name[32];
  // Local time is used, so the name follows the local calendar day.
  std::strftime(name, sizeof name, "log/%Y%m%d.log", &local);
  return Path(name);
}

// Only the first literal "Port = 1812" is replaced; settings written with other spacing make
// ReplaceInSettings throw.
void Installation::UsePort(int port) { ReplaceInSettings("Port = 1812", "Port = " + std::to_string(port)); }

void Installation::ReplaceInSettings(const std::string& from, const std::string& to) {
  std::string settings = ReadFile(Path("tolmara.ini"));
  const size_t at = settings.find(from);
  if (at == std::string::npos) throw std::runtime_error("no \"" + from + "\" in the copied tolmara.ini");
  settings.replace(at, from.size(), to);
  WriteFile(Path("tolmara.ini"), settings);
}

int FreePort(int type, uint32_t address_host_order) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(address_host_order);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Free on IPv6 too, where the daemon also listens by default.
int FreeUdpPort() {
  int port = FreePort(SOCK_DGRAM, INADDR_ANY);
  // Up to 20 further picks while platform::IsPortFree rejects the port; after that the last pick
  // is returned unchecked.
  for (int tries = 0; tries < 20 && !platform::IsPortFree(port); ++tries) port = FreePort(SOCK_DGRAM, INADDR_ANY);
  return port;
}

}  // namespace tolmara::testing

namespace tolmara::testing {

void CreateSqliteDatabase(const std::string& path, const std::string& sql) {
  // -bail stops sqlite3 at the first failing statement, so its nonzero exit status reaches pclose.
  FILE* shell = ::popen(("sqlite3 -bail '" + path + "'").c_str(), "w");
  if (shell == nullptr) throw std::runtime_error("cannot run sqlite3");
  std::fputs(sql.c_str(), shell);
  if (::pclose(shell) != 0) throw std::runtime_error("sqlite3 failed on: " + sql);
}

std::string SqliteConnectionString(const std::string& path) { return "Database=" + path + ";NoCreat=1"; }

}  // namespace tolmara::testing

#include <sys/un.h>

#include "common/tolmara_names.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/socket_address.h"

namespace tolmara::testing {

NotifySocket::NotifySocket() : path_(dir_.File("notify")) {
  sockaddr_un address;
  socklen_t length = 0;
  // sockaddr_un has a fixed-size path field, so a path too long for it is rejected before any
  // socket is made.
  if (!platform::MakeUnixAddress(path_, &address, &length)) throw std::runtime_error("path too long: " + path_);
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0)
    throw std::runtime_error("cannot bind " + path_);
  // The five-second receive timeout makes Next() return empty instead of blocking when nothing
  // arrives.
  timeval wait{5, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

NotifySocket::~NotifySocket() { ::close(fd_); }

std::string NotifySocket::Next() {
  char message[256];
  const ssize_t got = ::recv(fd_, message, sizeof message, 0);
  // A datagram longer than 256 bytes is cut to its first 256 bytes.
  return got > 0 ? std::string(message, static_cast<size_t>(got)) : std::string();
}

void StopServerProcesses() {
  // Both events are set before waiting, so both processes stop side by side; the wait ends when
  // neither named mutex exists or after 5 seconds, and its result is ignored.
  platform::NamedEvent::Set(names::kKeeperEvent);
  platform::NamedEvent::Set(names::kDaemonEvent);
  WaitUntil([] { return !platform::NamedMutex::Exists(names::kDaemonMutex) &&
                        !platform::NamedMutex::Exists(names::kKeeperMutex); },
            std::chrono::seconds(5));
}

}  // namespace tolmara::testing
