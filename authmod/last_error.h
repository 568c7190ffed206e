// The module-wide last-error text that get_error hands to the host.
#pragma once

namespace tolmara::authmod {

// Copies MESSAGE, cut after 1023 bytes. Overwritten by the next failure only.
void set_last_error(const char* message);
// Sets errno to ERROR_NUMBER and stores the standard library's text for it.
void set_errno_error(int error_number);
const char* last_error();

}  // namespace tolmara::authmod
