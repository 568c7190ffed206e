// The worker threads: each makes its own module instance, answers datagrams
// from the shared socket one at a time, and releases its instance at the stop.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "daemon/challenge_store.h"
#include "daemon/daemon_settings.h"
#include "daemon/module_host.h"
#include "daemon/radius_socket.h"
#include "daemon/request_guards.h"

namespace tolmara::daemon {

class WorkerPool {
 public:
  // GUARDS and CHALLENGES are shared by all workers: a retransmission or the
  // answer to a challenge may reach another worker than the first request.
  WorkerPool(const DaemonSettings& settings, const ModuleLibrary& library, RadiusSocket& socket,
             RequestGuards& guards, ChallengeStore& challenges);
  ~WorkerPool();  // stops the workers still running, however long they take

  // Starts COUNT workers and waits until each has its module instance. False
  // with *error (the first failure) when one could not; all are stopped again.
  bool Start(int count, std::string* error);
  // Lets every worker finish the request in hand, then joins them; each has
  // destroyed its instance on its own thread by then. False when a worker has
  // not ended after PATIENCE (a request or its instance's destruction still
  // running): it is left running, and the caller ends the process without
  // destroying anything the workers use.
  bool Stop(std::chrono::milliseconds patience = std::chrono::milliseconds::max());

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

 private:
  void Work();
  void ReportEnd();
  void ReportStart(bool made, const std::string& error);

  const DaemonSettings& settings_;
  const ModuleLibrary& library_;
  RadiusSocket& socket_;
  RequestGuards& guards_;
  ChallengeStore& challenges_;
  int stop_fd_;  // an eventfd that turns readable, for good, at the stop
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;

  std::mutex lock_;  // guards the start reports and the count of running workers
  std::condition_variable start_reported_;
  int reported_ = 0;
  std::string start_error_;
  int running_ = 0;  // workers not yet past their instance's destruction
  std::condition_variable ended_;
};

}  // namespace tolmara::daemon
