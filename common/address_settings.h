// The settings that hold addresses, read the same way by the daemon and checked
// the same way by the console: the listening addresses and the [Clients] entries.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ip_address.h"

namespace tolmara::settings {

// "0.0.0.0, ::" or "192.0.2.1 2001:db8::1": addresses separated by commas or
// spaces, at most kMostListenAddresses; nothing when a word is not an address,
// none is given, or a family's wildcard stands beside another address of its
// family (which could not be bound beside it). A repeated address counts once.
inline constexpr size_t kMostListenAddresses = 16;
std::optional<std::vector<IpAddress>> ParseAddressList(std::string_view text);

// Why [Clients] entry KEY = VALUE cannot be used, in the words of the daemon's
// warning; empty when it names an address or a range.
std::string ClientEntryProblem(std::string_view key, std::string_view value);

}  // namespace tolmara::settings
