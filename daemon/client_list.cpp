/*
 * Decides whether a source address is answered, scanning the configured ranges in order.
 */
#include "daemon/client_list.h"

namespace tolmara::daemon {

bool ClientList::Contains(const IpAddress& address) const {
  if (!restricted_) return true;
  for (const AddressRange& range : ranges_)
    if (range.Contains(address)) return true;
  return false;
}

}  // namespace tolmara::daemon
