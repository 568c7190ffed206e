// Socket addresses and bindings used by more than one program: the Unix datagram
// sockets of named events and service notifications, and the RADIUS UDP port.
#pragma once
#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace tolmara::platform {

// A Unix socket address for PATH and its exact length; a leading '@' names the
// abstract namespace. False when the path is empty or does not fit.
bool MakeUnixAddress(const std::string& path, sockaddr_un* address, socklen_t* length);

// A UDP socket of TYPE_FLAGS (SOCK_NONBLOCK, ...) bound to ADDRESS (IPv4 or IPv6;
// an IPv6 one takes IPv6 alone), without address reuse; -1 with errno set when it
// cannot be had.
int BindUdpAddress(const sockaddr* address, socklen_t length, int type_flags);

// A UDP socket of TYPE_FLAGS (SOCK_NONBLOCK, ...) bound to the low 16 bits of PORT on
// every IPv4 address, without address reuse; -1 with errno set when it cannot be had.
int BindUdpPort(int port, int type_flags);

}  // namespace tolmara::platform
