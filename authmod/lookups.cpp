/*
 * Fetches per-user values and checks passwords through the AdoAuth instance behind a handle.
 * RunLookup validates its arguments, builds a quoted statement only for the log, caps its length
 * and copies the instance's value out. Authenticate fetches the stored password the same way and
 * compares it with SameText. Each thread keeps its own last outcome for get_mod_outcome.
 */
#include "authmod/lookups.h"

#include <cerrno>
#include <cstring>

#include "authmod/last_error.h"
#include "authmod/module_instance.h"
#include "runtime/vantrel.h"

namespace tolmara::authmod {
namespace {

constexpr char kTag[] = "db";

}  // namespace

// Doubles each single quote, so o'brien becomes o''brien; USER must not be null.
std::string EscapeQuotes(const char* user) {
  std::string escaped;
  for (const char* c = user; *c != '\0'; ++c) {
    escaped += *c;
    if (*c == '\'') escaped += '\'';
  }
  return escaped;
}

namespace {

// Kept per thread, so concurrent instances never see each other's outcome.
thread_local LookupOutcome last_outcome = LookupOutcome::kValue;

int Fail(LookupOutcome outcome) {
  last_outcome = outcome;
  return -1;
}

}  // namespace

int LastOutcome() { return static_cast<int>(last_outcome); }

int RunLookup(const LookupKind& kind, mod_handle handle, const char* user, char* buffer, int size) {
  if (handle == nullptr || handle->instance == nullptr || user == nullptr || buffer == nullptr || size < 1) {
    set_errno_error(EINVAL);
    return Fail(LookupOutcome::kBadArgument);
  }
  AdoAuth& module = *handle->instance;
  // The log shows the statement with the name quoted in; the database gets the
  // name as a bound parameter, since quoting alone is not safe on every server.
  const std::string logged = module.prefix(kind.prefix) + "'" + EscapeQuotes(user) + "'";
  // The length is measured after escaping, so each quote in the name adds one character toward the
  // 511 limit.
  if (logged.size() > kLongestStatement) {
    txtlog(TXTLOG_ERR, kTag, "sql too long - %zu characters, at most %zu", logged.size(), kLongestStatement);
    return Fail(LookupOutcome::kBadArgument);
  }
  std::string value;
  const LookupOutcome outcome = module.Lookup(kind, user, logged, &value);
  // Stored before any check, so a successful lookup also records kValue.
  last_outcome = outcome;
  if (outcome == LookupOutcome::kUnavailable || outcome == LookupOutcome::kMissed) {
    set_last_error("db connect fail");
    return -1;
  }
  if (outcome != LookupOutcome::kValue) return -1;
  // Copies at most size - 1 bytes and leaves the terminator to the caller's zero fill, yet returns
  // the full length: a 300-byte value in a 64-byte buffer writes 63 bytes and returns 300.
  std::strncpy(buffer, value.c_str(), static_cast<size_t>(size) - 1);
  return static_cast<int>(value.size());
}

// Equal texts, compared in a time that does not tell where they differ.
bool SameText(const char* stored, const char* given) {
  const size_t length = std::strlen(stored);
  if (std::strlen(given) != length) return false;
  unsigned char difference = 0;
  for (size_t n = 0; n < length; ++n) difference |= static_cast<unsigned char>(stored[n] ^ given[n]);
  return difference == 0;
}

int Authenticate(mod_handle handle, const char* user, const char* password) {
  if (handle == nullptr || user == nullptr || password == nullptr) {
    set_errno_error(EINVAL);
    return Fail(LookupOutcome::kBadArgument);
  }
  char stored[257] = {};
  // Only 256 of the 257 zeroed bytes are offered, so even the longest copied value keeps a
  // terminator.
  if (RunLookup(kPasswordLookup, handle, user, stored, 256) == -1) {
    set_last_error("get_pass function error");
    return -1;
  }
  if (!SameText(stored, password)) {
    set_last_error("password dismatch");
    return -1;
  }
  return 0;
}

}  // namespace tolmara::authmod
