// The deadline of a request whose lookups are under way: whoever answers it
// first (the worker with the database's answer, another worker that ran it
// again, or the watch with an Access-Reject when its time is up) is the only one.
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "daemon/duplicate_cache.h"
#include "daemon/peer.h"

namespace tolmara::daemon {

struct Ticket {
  using Clock = std::chrono::steady_clock;
  Ticket(std::string_view request, const Peer& from, const RequestKey& request_key)
      : datagram(request), peer(from), key(request_key), started(Clock::now()) {}

  // True for the one caller that may answer.
  bool Take() { return !answered.exchange(true, std::memory_order_acq_rel); }
  bool Answered() const { return answered.load(std::memory_order_acquire); }

  const std::string datagram;
  const Peer peer;
  const RequestKey key;
  const Clock::time_point started;  // when its lookups began; the deadline counts from here
  bool run_again = false;           // queued for a second run; the watch's own, under its lock

 private:
  std::atomic<bool> answered{false};
};

// What the handler tells the one who keeps the deadlines.
class LookupWatch {
 public:
  virtual ~LookupWatch() = default;
  // The lookups of the request in TICKET begin on the calling thread (again, for a re-run).
  virtual void Begin(const std::shared_ptr<Ticket>& ticket) = 0;
  // They ended on the calling thread.
  virtual void End() = 0;
  // True while so many workers are held in the database that no lookup is started.
  virtual bool Saturated() const = 0;
};

}  // namespace tolmara::daemon
