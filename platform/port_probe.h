// Whether the RADIUS port can be taken before the server is started on it.
#pragma once

namespace tolmara::platform {

// Binds an IPv4 UDP socket to all addresses on the low 16 bits of PORT, without
// address reuse, and releases it. A socket that cannot be made counts as taken.
bool IsPortFree(int port);

}  // namespace tolmara::platform
