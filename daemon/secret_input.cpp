#include "daemon/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <string>

#include "common/secret_protection.h"

namespace tolmara::daemon {
namespace {

constexpr size_t kLongestSecret = 127;  // what the protected form holds

// Echo off for the scope when IN is a terminal. Ctrl-C and Ctrl-Z arrive as
// characters rather than signals, so that the terminal is always given its echo
// back; the reader takes Ctrl-C as giving up.
class QuietTerminal {
 public:
  explicit QuietTerminal(int fd) : fd_(fd) {
    if (!::isatty(fd_) || ::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~(ECHO | ISIG);
    active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~QuietTerminal() {
    if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

constexpr int kInterrupt = 0x03;  // Ctrl-C, read as a character while the echo is off

// The first line of IN without its break; false when it is too long to be a
// secret. A Ctrl-C ends it at once, leaving a control character to be refused.
bool ReadLine(std::FILE* in, std::string* line) {
  for (int c; (c = std::fgetc(in)) != EOF && c != '\n';) {
    if (c == kInterrupt) return line->push_back(static_cast<char>(c)), true;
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
