// The clients that have sent a valid Message-Authenticator, for the "auto"
// requirement: from then on their requests without one are dropped. Safe for
// several threads; holds at most CAPACITY addresses (only clients that know
// the secret get in, so the list stays as long as the operator's client list).
#pragma once
#include <mutex>
#include <unordered_set>

#include "common/ip_address.h"

namespace tolmara::daemon {

class SignedClients {
 public:
  static constexpr size_t kCapacity = 65536;

  void Remember(const IpAddress& address);
  bool Contains(const IpAddress& address);

 private:
  std::mutex lock_;
  std::unordered_set<IpAddress, IpAddressHash> addresses_;
};

}  // namespace tolmara::daemon
