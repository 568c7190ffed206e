/*
 * Keeps one failure text per thread, cut to fit a fixed buffer, for last_error to return.
 */
#include "authmod/last_error.h"

#include <cerrno>
#include <cstring>

namespace tolmara::authmod {
namespace {

thread_local char last_error_text[1024];

}  // namespace

void set_last_error(const char* message) {
  std::strncpy(last_error_text, message, sizeof last_error_text - 1);
  last_error_text[sizeof last_error_text - 1] = '\0';
}

void set_errno_error(int error_number) {
  char text[256];
  // The GNU strerror_r may return a static string instead of TEXT, so its result, not TEXT, is
  // what gets copied.
  set_last_error(::strerror_r(error_number, text, sizeof text));
  errno = error_number;
}

const char* last_error() { return last_error_text; }

}  // namespace tolmara::authmod
