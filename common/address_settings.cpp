/*
 * Splits the address text into words and parses each with IpAddress::Parse; the first bad word
 * refuses the whole list. A client entry counts as usable only when AddressRange::Parse accepts
 * its value.
 */
#include "common/address_settings.h"

#include <algorithm>

namespace tolmara::settings {

std::optional<std::vector<IpAddress>> ParseAddressList(std::string_view text) {
  std::vector<IpAddress> addresses;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find_first_of(", \t", at), text.size());
    if (end > at) {
      const std::optional<IpAddress> address = IpAddress::Parse(text.substr(at, end - at));
      if (!address) return {};
      if (std::find(addresses.begin(), addresses.end(), *address) == addresses.end()) addresses.push_back(*address);
    }
    at = end + 1;
  }
  // The limit counts distinct addresses, so repeats beyond 16 words still pass.
  if (addresses.empty() || addresses.size() > kMostListenAddresses) return {};
  for (const IpAddress& wildcard : {IpAddress::FromV4(0), IpAddress()}) {
    const bool listed = std::find(addresses.begin(), addresses.end(), wildcard) != addresses.end();
    const auto same_family = [&](const IpAddress& address) { return address.is_v4() == wildcard.is_v4(); };
    if (listed && std::count_if(addresses.begin(), addresses.end(), same_family) > 1) return {};
  }
  return addresses;
}

std::string ClientEntryProblem(std::string_view key, std::string_view value) {
  if (AddressRange::Parse(value)) return {};
  return "Clients/" + std::string(key) + " is \"" + std::string(value) + "\", not an IP address or range; left out";
}

}  // namespace tolmara::settings
