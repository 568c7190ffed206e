// Whether the RADIUS port can be taken before the server is started on it.
#pragma once

namespace tolmara::platform {

// Binds UDP sockets to every IPv4 and every IPv6 address on the low 16 bits of
// PORT, without address reuse, and releases them. A socket that cannot be made
// counts as taken, but for IPv6 on a host without it.
bool IsPortFree(int port);

}  // namespace tolmara::platform
