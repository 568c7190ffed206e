// A stand-in for the authentication module, with no database: the password of
// user U is "U-secret", Class is "class-U", the address 10.9.8.7/24; users named
// "unknown..." do not exist and "sleepN" takes N milliseconds to look up. It
// keeps a journal (standin.journal in the current directory) of its instances
// and slow lookups, and notes any call from a thread other than the one that
// made the instance.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "authmod/mod_desc.h"

struct mod_cell {
  std::thread::id owner;
};

namespace {

thread_local char last_error[256];
thread_local int last_outcome = MOD_OUTCOME_VALUE;

void Journal(const std::string& line) {
  const int fd = ::open("standin.journal", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string whole = line + "\n";
  if (::write(fd, whole.data(), whole.size()) < 0) std::strcpy(last_error, "journal not written");
  ::close(fd);
}

bool Usable(mod_handle handle, const char* user) {
  if (handle == nullptr || user == nullptr) return std::strcpy(last_error, "bad argument"), false;
  if (handle->owner != std::this_thread::get_id()) Journal("foreign thread");
  if (std::strncmp(user, "unknown", 7) == 0) {
    last_outcome = MOD_OUTCOME_NO_ROW;
    return std::strcpy(last_error, "no such user"), false;
  }
  last_outcome = MOD_OUTCOME_VALUE;
  return true;
}

// The password lookup of a "sleepN" user takes N milliseconds.
void TakeTimeFor(const char* user) {
  if (std::strncmp(user, "sleep", 5) != 0) return;
  const auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
  Journal(std::string("slow ") + user + " started at " +
          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(since_boot).count()));
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(user + 5)));
  Journal(std::string("slow ") + user + " done");
}

int Copy(const std::string& value, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return std::strcpy(last_error, "bad buffer"), -1;
  std::strncpy(buffer, value.c_str(), static_cast<size_t>(size) - 1);
  return static_cast<int>(value.size());
}

// With a file "standin.refuse-init" in the current directory, only the first init succeeds.
mod_handle Init() {
  static std::atomic<int> made{0};
  // One count taken and checked at once: workers make their instances side by side.
  if (made.fetch_add(1) > 0 && ::access("standin.refuse-init", F_OK) == 0) {
    std::strcpy(last_error, "init refused");
    return nullptr;
  }
  Journal("init");
  return new mod_cell{std::this_thread::get_id()};
}

void Destroy(mod_handle handle) {
  if (handle == nullptr) return;
  Journal(handle->owner == std::this_thread::get_id() ? "destroy" : "destroy from a foreign thread");
  delete handle;
}

int GetPass(mod_handle handle, const char* user, char* buffer, int size) {
  if (!Usable(handle, user)) return -1;
  TakeTimeFor(user);
  return Copy(std::string(user) + "-secret", buffer, size);
}

int Auth(mod_handle handle, const char* user, const char* password) {
  if (!Usable(handle, user)) return -1;
  TakeTimeFor(user);
  if (password != nullptr && std::string(user) + "-secret" == password) return 0;
  return std::strcpy(last_error, "password dismatch"), -1;
}

int GetClass(mod_handle handle, const char* user, char* buffer, int size) {
  return Usable(handle, user) ? Copy(std::string("class-") + user, buffer, size) : -1;
}

int GetAddress(mod_handle handle, const char* user, char* buffer, int size) {
  return Usable(handle, user) ? Copy("10.9.8.7", buffer, size) : -1;
}

int GetMask(mod_handle handle, const char* user, char* buffer, int size) {
  return Usable(handle, user) ? Copy("255.255.255.0", buffer, size) : -1;
}

int Nothing(mod_handle handle, const char* user, char* buffer, int size) {
  return Usable(handle, user) ? Copy("", buffer, size) : -1;
}

const char* GetError() { return last_error; }
int GetOutcome() { return last_outcome; }

constexpr mod_desc kDescriptor = {"standin_mod", Init,    GetPass,    Auth,    GetClass, Nothing,
                                  Nothing,       Nothing, GetAddress, GetMask, Destroy,  GetError};

}  // namespace

extern "C" const mod_desc* get_mod(void) { return &kDescriptor; }
extern "C" int get_mod_outcome(void) { return GetOutcome(); }
