/*
 * Keeps a mutex-guarded set of addresses; Remember adds nothing once kCapacity addresses are held,
 * and a repeated address changes nothing.
 */
#include "daemon/signed_clients.h"

namespace tolmara::daemon {

void SignedClients::Remember(const IpAddress& address) {
  std::lock_guard<std::mutex> hold(lock_);
  if (addresses_.size() < kCapacity) addresses_.insert(address);
}

bool SignedClients::Contains(const IpAddress& address) {
  std::lock_guard<std::mutex> hold(lock_);
  return addresses_.count(address) != 0;
}

}  // namespace tolmara::daemon
