// What every thread that answers requests shares: the client list, the memory
// of clients that sign, the answers given lately and the drop counters.
#pragma once
#include "daemon/client_list.h"
#include "daemon/drop_counters.h"
#include "daemon/duplicate_cache.h"
#include "daemon/signed_clients.h"

namespace tolmara::daemon {

struct RequestGuards {
  explicit RequestGuards(ClientList client_list) : clients(std::move(client_list)) {}
  const ClientList clients;
  SignedClients signed_clients;
  DuplicateCache answers;
  DropCounters drops;
};

}  // namespace tolmara::daemon
