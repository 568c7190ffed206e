#include "daemon/client_list.h"

#include <arpa/inet.h>

namespace tolmara::daemon {

bool ParseAddressRange(const std::string& text, AddressRange* range) {
  const size_t slash = text.find('/');
  const std::string address_text = text.substr(0, slash);
  in_addr address{};
  if (::inet_pton(AF_INET, address_text.c_str(), &address) != 1) return false;
  int prefix = 32;
  if (slash != std::string::npos) {
    const std::string prefix_text = text.substr(slash + 1);
    if (prefix_text.empty() || prefix_text.size() > 2 || prefix_text.find_first_not_of("0123456789") != std::string::npos)
      return false;
    prefix = std::stoi(prefix_text);
    if (prefix > 32) return false;
  }
  range->mask = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
  range->network = ntohl(address.s_addr) & range->mask;
  return true;
}

bool ClientList::Contains(uint32_t address) const {
  if (!restricted_) return true;
  for (const AddressRange& range : ranges_)
    if ((address & range.mask) == range.network) return true;
  return false;
}

}  // namespace tolmara::daemon
