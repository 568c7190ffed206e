#include "daemon/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "common/secret_protection.h"

namespace tolmara::daemon {
namespace {

constexpr size_t kLongestSecret = 127;  // what the protected form holds

// The terminal's settings before the echo went off, for a signal's handler, which
// can reach nothing else: Ctrl-C or a kill at the prompt gives the echo back.
termios settings_to_restore;
volatile std::sig_atomic_t quiet_fd = -1;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreTerminalAndEnd(int signal_number) {
  if (quiet_fd >= 0) ::tcsetattr(quiet_fd, TCSANOW, &settings_to_restore);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Echo off for the scope when IN is a terminal.
class QuietTerminal {
 public:
  explicit QuietTerminal(int fd) : fd_(fd) {
    if (!::isatty(fd_) || ::tcgetattr(fd_, &saved_) != 0) return;
    settings_to_restore = saved_;
    quiet_fd = fd_;
    for (int signal_number : kEndingSignals) std::signal(signal_number, RestoreTerminalAndEnd);
    termios quiet = saved_;
    quiet.c_lflag &= ~ECHO;
    active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~QuietTerminal() {
    if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    quiet_fd = -1;
    for (int signal_number : kEndingSignals) std::signal(signal_number, SIG_DFL);
  }
  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// The first line of IN without its break; false when it is too long to be a secret.
bool ReadLine(std::FILE* in, std::string* line) {
  for (int c; (c = std::fgetc(in)) != EOF && c != '\n';) {
    if (line->size() > kLongestSecret) return false;
    line->push_back(static_cast<char>(c));
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return line->size() <= kLongestSecret;
}

int Refuse(std::FILE* err, const char* reason) {
  std::fprintf(err, "tolmarad: %s\n", reason);
  return 1;
}

}  // namespace

int ProtectSecretFromInput(std::FILE* in, std::FILE* out, std::FILE* err) {
  std::string secret;
  bool fits = false;
  {
    QuietTerminal quiet(::fileno(in));
    if (quiet.active()) std::fputs("Shared secret: ", err);
    fits = ReadLine(in, &secret);
    if (quiet.active()) std::fputs("\n", err);
  }
  if (!fits) return Refuse(err, "the secret is longer than 127 bytes");
  if (secret.empty()) return Refuse(err, "no secret on standard input");
  for (unsigned char c : secret)
    if (c < 0x20 || c == 0x7F) return Refuse(err, "the secret holds a control character");
  std::fprintf(out, "%s\n", ProtectSecret(secret).c_str());
  return 0;
}

}  // namespace tolmara::daemon
