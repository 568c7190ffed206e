#include "testsupport/database_servers.h"

#include <glob.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tolmara::testing {
namespace {

using namespace std::chrono_literals;

// Runs COMMAND through the shell with INPUT on its standard input; its error
// output goes to ERRORS. True on exit code 0.
bool RunShell(const std::string& command, const std::string& input, const std::string& errors) {
  FILE* shell = ::popen((command + " >/dev/null 2>'" + errors + "'").c_str(), "w");
  if (shell == nullptr) return false;
  std::fwrite(input.data(), 1, input.size(), shell);
  return ::pclose(shell) == 0;
}

std::string AsPostgres(const std::string& command) { return "su postgres -s /bin/sh -c \"" + command + "\""; }

bool Listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// The state letter of process or thread PATH (a /proc/<pid> or its task
// directory) and its parent; false when it is gone.
bool ReadStat(const std::string& path, char& state, pid_t& parent) {
  const std::string stat = ReadFile(path + "/stat");
  // The command name in parentheses may hold anything, so the fields start after the last ')'.
  const size_t end = stat.rfind(')');
  int parent_number = 0;
  if (end == std::string::npos || std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &parent_number) != 2)
    return false;
  parent = parent_number;
  return true;
}

// ROOT and every process below it, parents before children.
std::vector<pid_t> ProcessTree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    char state = 0;
    pid_t parent = 0;
    if (ReadStat(entry->path(), state, parent)) children.emplace(parent, std::stoi(name));
  }
  std::vector<pid_t> tree{root};
  for (size_t i = 0; i < tree.size(); ++i) {
    const auto [first, last] = children.equal_range(tree[i]);
    for (auto child = first; child != last; ++child) tree.push_back(child->second);
  }
  return tree;
}

// True when every thread of PID has stopped, or PID has ended: a signal is
// only a request, and a caller wants the server frozen before it goes on.
bool Frozen(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (std::filesystem::directory_iterator entry(tasks, error), end; !error && entry != end; entry.increment(error)) {
    char state = 0;
    pid_t parent = 0;
    if (ReadStat(entry->path(), state, parent) && state != 'T' && state != 't' && state != 'Z' && state != 'X')
      return false;
  }
  return true;
}

// Ended, or a zombie that no one has reaped yet: either way it holds nothing.
bool Ended(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  return !ReadStat("/proc/" + std::to_string(pid), state, parent) || state == 'Z' || state == 'X';
}

// The newest installed PostgreSQL's program directory, empty when there is none.
std::string PostgresBinDir() {
  glob_t found{};
  std::string dir;
  if (::glob("/usr/lib/postgresql/*/bin/pg_ctl", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
    dir = found.gl_pathv[found.gl_pathc - 1];
    dir.erase(dir.rfind('/'));
  }
  ::globfree(&found);
  return dir;
}

// mariadbd as a child of the test process, which it does not outlive.
class MariaDbServer : public DatabaseServer {
 public:
  MariaDbServer() {
    port_ = FreeTcpPort();
    if (!IsRoot()) {
      unavailable_ = "the private MariaDB server is started as root";
      can_run_ = false;
    } else if (!FileExists("/usr/sbin/mariadbd")) {
      unavailable_ = "mariadb-server is not installed";
      can_run_ = false;
    } else if (!RunShell("mariadb-install-db --no-defaults --skip-test-db --datadir='" + dir_.File("data") +
                             "' --user=root",
                         "", dir_.File("install.err"))) {
      unavailable_ = "mariadb-install-db failed: " + ReadFile(dir_.File("install.err"));
    } else {
      Start();
      if (unavailable_.empty()) CreateAccount();
    }
  }
  ~MariaDbServer() override { Stop(); }

  const char* Kind() const override { return "MariaDB"; }
  std::string Provider() const override { return "MariaDB Unicode"; }
  std::string ConnectionString() const override {
    return "Server=127.0.0.1;Port=" + std::to_string(port_) + ";Database=" + kDatabase + ";User=" + kUser +
           ";Password=" + kPassword;
  }

  void Execute(const std::string& sql) override {
    // The server keeps its default mode (a backslash escapes); only this session
    // reads the test's SQL the standard way.
    Client(std::string(kDatabase), "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES');\n" + sql);
  }

  void Start() override {
    server_ = ::fork();
    if (server_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const std::string log = dir_.File("mariadbd.log");
      if (!std::freopen(log.c_str(), "a", stdout) || !std::freopen(log.c_str(), "a", stderr)) _exit(126);
      const std::string datadir = "--datadir=" + dir_.File("data"), socket = "--socket=" + dir_.File("mysqld.sock"),
                        port = "--port=" + std::to_string(port_), pid_file = "--pid-file=" + dir_.File("mysqld.pid");
      // Debian's own configuration sets utf8mb4 with its general collation; so does this one.
      ::execl("/usr/sbin/mariadbd", "mariadbd", "--no-defaults", datadir.c_str(), socket.c_str(), port.c_str(),
              "--bind-address=127.0.0.1", "--user=root", pid_file.c_str(), "--skip-log-bin",
              "--character-set-server=utf8mb4", "--collation-server=utf8mb4_general_ci", nullptr);
      _exit(127);
    }
    bool ended = false;
    WaitUntil([&] { return (ended = ::waitpid(server_, nullptr, WNOHANG) == server_) || Listening(port_); }, 60s);
    if (ended || !Listening(port_)) {
      unavailable_ = "mariadbd did not start: " + ReadFile(dir_.File("mariadbd.log"));
      if (!ended) Stop();
      server_ = -1;
      return;
    }
    unavailable_.clear();
  }

  void Stop() override {
    if (server_ <= 0) return;
    Resume();  // a stopped process would hold the SIGTERM
    ::kill(server_, SIGTERM);
    if (!WaitUntil([&] { return ::waitpid(server_, nullptr, WNOHANG) == server_; }, 30s)) {
      ::kill(server_, SIGKILL);
      ::waitpid(server_, nullptr, 0);
    }
    server_ = -1;
  }

  // mariadbd is one process; stopping it stops all its threads.
  void Pause() override {
    if (server_ <= 0) return;
    ::kill(server_, SIGSTOP);
    WaitUntil([&] { return Frozen(server_); }, 5s);
  }

  void Resume() override {
    if (server_ > 0) ::kill(server_, SIGCONT);
  }

  void Kill() override {
    if (server_ <= 0) return;
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
  }

 private:
  void CreateAccount() {
    std::string sql = std::string("CREATE DATABASE ") + kDatabase + ";\n";
    // 127.0.0.1 is seen as localhost: the account exists under both names.
    for (const char* host : {"localhost", "127.0.0.1"})
      sql += std::string("CREATE USER '") + kUser + "'@'" + host + "' IDENTIFIED BY '" + kPassword +
             "';\nGRANT ALL ON " + kDatabase + ".* TO '" + kUser + "'@'" + host + "';\n";
    Client("", sql);
  }

  void Client(const std::string& database, const std::string& sql) {
    if (!unavailable_.empty()) throw std::runtime_error(unavailable_);
    if (!RunShell("mariadb --no-defaults --default-character-set=utf8mb4 -uroot -S '" + dir_.File("mysqld.sock") +
                      "' " + database,
                  sql, dir_.File("client.err")))
      throw std::runtime_error("MariaDB refused: " + sql + "\n" + ReadFile(dir_.File("client.err")));
  }

  pid_t server_ = -1;
};

// postgres started and stopped through pg_ctl as the postgres user; password
// authentication on TCP, so the password the code under test sends is checked.
class PostgreSqlServer : public DatabaseServer {
 public:
  PostgreSqlServer() : bin_(PostgresBinDir()) {
    port_ = FreeTcpPort();
    if (!IsRoot()) {
      unavailable_ = "the private PostgreSQL server is started as root (through the postgres user)";
      can_run_ = false;
    } else if (bin_.empty()) {
      unavailable_ = "postgresql is not installed";
      can_run_ = false;
    } else if (!RunShell(AsPostgres(bin_ + "/initdb -D '" + dir_.File("data") +
                                    "' --auth-local=trust --auth-host=scram-sha-256 -U postgres -E UTF8 "
                                    "--no-locale --no-sync"),
                         "", dir_.File("initdb.err"))) {
      unavailable_ = "initdb failed: " + ReadFile(dir_.File("initdb.err"));
    } else {
      Start();
      if (unavailable_.empty()) CreateAccount();
    }
  }
  ~PostgreSqlServer() override { Stop(); }

  const char* Kind() const override { return "PostgreSQL"; }
  std::string Provider() const override { return "PostgreSQL Unicode"; }
  std::string ConnectionString() const override {
    return "Servername=127.0.0.1;Port=" + std::to_string(port_) + ";Database=" + kDatabase + ";Username=" + kUser +
           ";Password=" + kPassword;
  }

  void Execute(const std::string& sql) override { Client(kUser, kDatabase, sql); }

  void Start() override {
    if (!RunShell(AsPostgres(bin_ + "/pg_ctl -D '" + dir_.File("data") + "' -l '" + dir_.File("postgres.log") +
                             "' -w -t 60 -o '-p " + std::to_string(port_) + " -k " + dir_.path() +
                             " -c listen_addresses=127.0.0.1 -c fsync=off' start"),
                  "", dir_.File("pg_ctl.err"))) {
      unavailable_ = "pg_ctl start failed: " + ReadFile(dir_.File("pg_ctl.err")) + ReadFile(dir_.File("postgres.log"));
      return;
    }
    unavailable_.clear();
    running_ = true;
  }

  void Stop() override {
    if (!running_) return;
    Resume();  // a stopped postmaster would hold pg_ctl's signal
    RunShell(AsPostgres(bin_ + "/pg_ctl -D '" + dir_.File("data") + "' -m fast -w -t 60 stop"), "",
             dir_.File("pg_ctl.err"));
    running_ = false;
  }

  // The backends of open connections are processes of their own: they freeze too.
  void Pause() override {
    for (const pid_t pid : SignalTree(SIGSTOP)) WaitUntil([&] { return Frozen(pid); }, 5s);
  }

  void Resume() override { SignalTree(SIGCONT); }

  void Kill() override {
    if (!running_) return;
    // Frozen first: once the postmaster is dead its children no longer show as
    // its own, and a frozen postmaster starts no new ones.
    const std::vector<pid_t> processes = SignalTree(SIGSTOP);
    for (const pid_t pid : processes) ::kill(pid, SIGKILL);
    for (const pid_t pid : processes) WaitUntil([&] { return Ended(pid); }, 10s);
    RemoveSharedMemory();
    // The postmaster is no child of ours; while it is an unreaped zombie, the
    // next postmaster would take its lock files for a live server's.
    const std::string socket = dir_.File(".s.PGSQL." + std::to_string(port_));
    for (const std::string& file : {dir_.File("data/postmaster.pid"), socket, socket + ".lock"})
      ::unlink(file.c_str());
    running_ = false;
  }

 private:
  // The postmaster's pid from its lock file, or 0 when it does not run.
  pid_t Postmaster() const {
    if (!running_) return 0;
    const pid_t pid = std::atoi(ReadFile(dir_.File("data/postmaster.pid")).c_str());
    // A pid from a stale file may belong to another program by now.
    if (pid <= 0 || ReadFile("/proc/" + std::to_string(pid) + "/comm") != "postgres\n") return 0;
    return pid;
  }

  // A killed postmaster leaves its System V segment behind. A restart on the
  // same port would reuse it, but one killed for good would leak it.
  void RemoveSharedMemory() {
    std::istringstream lock_file(ReadFile(dir_.File("data/postmaster.pid")));
    std::string line;
    int lines = 0;
    while (lines < 7 && std::getline(lock_file, line)) ++lines;
    if (lines < 7) return;  // the seventh line holds the key and the id
    long key = 0;
    int id = -1;
    shmid_ds segment{};
    if (std::sscanf(line.c_str(), "%ld %d", &key, &id) == 2 && ::shmctl(id, IPC_STAT, &segment) == 0 &&
        segment.shm_perm.__key == key && segment.shm_nattch == 0)
      ::shmctl(id, IPC_RMID, nullptr);
  }

  // Sends SIGNAL to the postmaster and all its descendants, parents first, and
  // scans again until no new process turns up (one forked while the scan ran);
  // the processes signalled.
  std::vector<pid_t> SignalTree(int signal) {
    const pid_t postmaster = Postmaster();
    std::vector<pid_t> signalled;
    if (postmaster <= 0) return signalled;
    std::set<pid_t> seen;
    // A stopped tree is done in two scans; a running postmaster may fork on and on.
    bool found = true;
    for (int scan = 0; found && scan < 5; ++scan) {
      found = false;
      for (const pid_t pid : ProcessTree(postmaster)) {
        if (!seen.insert(pid).second) continue;
        ::kill(pid, signal);
        signalled.push_back(pid);
        found = true;
      }
    }
    return signalled;
  }

  void CreateAccount() {
    Client("postgres", "postgres",
           std::string("CREATE USER ") + kUser + " PASSWORD '" + kPassword + "';\nCREATE DATABASE " + kDatabase +
               " OWNER " + kUser + " ENCODING 'UTF8' TEMPLATE template0;\n");
  }

  void Client(const std::string& user, const std::string& database, const std::string& sql) {
    if (!unavailable_.empty()) throw std::runtime_error(unavailable_);
    if (!RunShell("PGCLIENTENCODING=UTF8 psql -X -q -v ON_ERROR_STOP=1 -h '" + dir_.path() + "' -p " +
                      std::to_string(port_) + " -U " + user + " -d " + database,
                  sql, dir_.File("client.err")))
      throw std::runtime_error("PostgreSQL refused: " + sql + "\n" + ReadFile(dir_.File("client.err")));
  }

  std::string bin_;
  bool running_ = false;
};

}  // namespace

DatabaseServer& SharedMariaDb() {
  static MariaDbServer server;
  return server;
}

DatabaseServer& SharedPostgreSql() {
  static PostgreSqlServer server;
  return server;
}

std::unique_ptr<DatabaseServer> MakeMariaDb() { return std::make_unique<MariaDbServer>(); }
std::unique_ptr<DatabaseServer> MakePostgreSql() { return std::make_unique<PostgreSqlServer>(); }

int FreeTcpPort() { return FreePort(SOCK_STREAM, INADDR_LOOPBACK); }

}  // namespace tolmara::testing
