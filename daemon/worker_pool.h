// The worker threads: each makes its own module instance, answers datagrams
// from the shared socket one at a time, and releases its instance at the stop.
// A watch keeps every request's deadline: with a standby database, a request
// whose lookups take half of it is decided once more by another worker (whose
// module then goes to the standby); one that takes all of it gets an
// Access-Reject; and a worker held in a driver call is replaced so that the
// socket is still read. Its thread ends when its call returns.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "daemon/challenge_store.h"
#include "daemon/daemon_settings.h"
#include "daemon/lookup_watch.h"
#include "daemon/module_host.h"
#include "daemon/radius_socket.h"
#include "daemon/request_guards.h"

namespace tolmara::daemon {

class WorkerPool : public LookupWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // A worker in one request's lookups this long counts as held: another takes its place.
  static constexpr std::chrono::milliseconds kHeldAfter{250};

  // GUARDS and CHALLENGES are shared by all workers: a retransmission or the
  // answer to a challenge may reach another worker than the first request.
  WorkerPool(const DaemonSettings& settings, const ModuleLibrary& library, RadiusSocket& socket,
             RequestGuards& guards, ChallengeStore& challenges);
  ~WorkerPool() override;  // stops the workers still running, however long they take

  // Starts COUNT workers and waits until each has its module instance. False
  // with *error (the first failure) when one could not; all are stopped again.
  bool Start(int count, std::string* error);
  // Lets every worker finish the request in hand, then joins them; each has
  // destroyed its instance on its own thread by then. False when a worker has
  // not ended after PATIENCE (a request or its instance's destruction still
  // running): it is left running, and the caller ends the process without
  // destroying anything the workers use.
  bool Stop(std::chrono::milliseconds patience = std::chrono::milliseconds::max());

  // The most workers that may be held in driver calls at once beside the COUNT
  // that answer; no lookup starts while the held ones are within COUNT of it.
  static int MostHeld(int count) { return 3 * count + 2; }
  // Worker threads alive now, answering or held.
  int ThreadCount();

  // LookupWatch, called by the handlers on the workers' threads.
  void Begin(const std::shared_ptr<Ticket>& ticket) override;
  void End() override;
  bool Saturated() const override { return saturated_.load(std::memory_order_relaxed); }

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<Ticket> ticket;  // the request whose lookups run now; null when none
    Clock::time_point busy_since{};
    std::atomic<bool> held{false};  // replaced while in a driver call; ends when it returns, if not needed
    bool retiring = false;
    bool ended = false;     // past its instance's destruction: its thread may be joined
  };

  bool StartWorker(std::string* error);  // with lock_ held
  void Work(Worker* self);
  bool Retire(Worker* self);
  void ReportEnd(Worker* self);
  void ReportStart(bool made, const std::string& error);
  void Watch();
  void KeepDeadlines(Clock::time_point now, std::vector<std::shared_ptr<Ticket>>* expired);
  void JoinEnded();
  int Answering() const;  // with lock_ held
  std::shared_ptr<Ticket> TakeRerun();

  const DaemonSettings& settings_;
  const ModuleLibrary& library_;
  RadiusSocket& socket_;
  RequestGuards& guards_;
  ChallengeStore& challenges_;
  const std::chrono::milliseconds deadline_;
  const std::chrono::milliseconds rerun_after_;
  int stop_fd_;   // an eventfd that turns readable, for good, at the stop
  int rerun_fd_;  // an eventfd that counts the requests waiting for a second run
  std::atomic<bool> stopping_{false};
  std::atomic<bool> saturated_{false};
  std::atomic<int> reruns_waiting_{0};  // spares the workers a look at rerun_fd_ while none waits
  int count_ = 0;  // workers that answer, as started

  std::mutex lock_;  // guards everything below
  std::list<Worker> workers_;
  std::deque<std::shared_ptr<Ticket>> reruns_;
  std::condition_variable start_reported_;
  int reported_ = 0;
  std::string start_error_;
  int running_ = 0;  // workers not yet past their instance's destruction
  bool serving_ = false;  // past Start: a worker that cannot start is a replacement, retried later
  Clock::time_point replacement_failed_at_{};
  std::condition_variable ended_;
  std::condition_variable watch_wakes_;
  std::thread watch_;
};

}  // namespace tolmara::daemon
