#include "daemon/signed_clients.h"

namespace tolmara::daemon {

void SignedClients::Remember(uint32_t address) {
  std::lock_guard<std::mutex> hold(lock_);
  if (addresses_.size() < kCapacity) addresses_.insert(address);
}

bool SignedClients::Contains(uint32_t address) {
  std::lock_guard<std::mutex> hold(lock_);
  return addresses_.count(address) != 0;
}

}  // namespace tolmara::daemon
