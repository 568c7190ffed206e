// Wrong answers counted per user: after so many wrong second-step codes, or
// wrong passwords, within a window, the user is locked out for a while and gets
// Access-Reject without a new challenge. Only users whose password or code the
// database judged wrong are counted, so made-up names take no room and lock out
// nobody. At most kMaxUsers are followed, enough that only a table of as many
// real names could crowd one out; when full, the quiet ones make room first and a
// lockout goes last. Names are compared as most databases match
// them (ASCII letters in one case, trailing blanks dropped), so that "Alice "
// cannot start afresh where "alice" is locked out. Safe for several threads.
#pragma once
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tolmara::daemon {

enum class WrongAnswer { kPassword, kCode };

class WrongAnswers {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMaxUsers = 65536;

  struct Limits {
    int codes;      // wrong codes within the window that lock a user out
    int passwords;  // wrong passwords within the window that lock a user out
    std::chrono::seconds window;
    std::chrono::seconds lockout;
  };

  explicit WrongAnswers(Limits limits, size_t max_users = kMaxUsers) : limits_(limits), max_users_(max_users) {}

  // True while USER is locked out.
  bool LockedOut(const std::string& user, Clock::time_point now = Clock::now());
  // Counts a wrong answer of KIND for USER; true when this one locks the user out.
  bool Count(const std::string& user, WrongAnswer kind, Clock::time_point now = Clock::now());
  // A right answer of KIND: its count starts afresh.
  void Clear(const std::string& user, WrongAnswer kind);

  size_t followed();
  const Limits& limits() const { return limits_; }

 private:
  struct Record {
    int wrong[2] = {0, 0};
    Clock::time_point window_started[2]{};
    Clock::time_point locked_until{};
    Clock::time_point last{};
  };
  void MakeRoom(Clock::time_point now);

  const Limits limits_;
  const size_t max_users_;
  std::mutex mutex_;
  std::unordered_map<std::string, Record> records_;
};

}  // namespace tolmara::daemon
