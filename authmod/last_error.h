// The last-error text that get_error hands to the host: one per thread, so that
// a host with a worker per instance reads the reason for its own worker's call.
// A host that uses the module from one thread sees one module-wide text.
#pragma once

namespace tolmara::authmod {

// Copies MESSAGE, cut after 1023 bytes. Overwritten by the next failure on this thread only.
void set_last_error(const char* message);
// Sets errno to ERROR_NUMBER and stores the standard library's text for it.
void set_errno_error(int error_number);
// This thread's text; the pointer stays valid while the thread lives.
const char* last_error();

}  // namespace tolmara::authmod
