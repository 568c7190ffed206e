// The watchdog that starts the daemon again whenever its mutex has gone, and
// logs each restart with what it knows of the daemon's end.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace tolmara::keeper {

class Keeper {
 public:
  Keeper(std::string install_dir, std::FILE* out, std::chrono::milliseconds check_interval)
      : install_dir_(std::move(install_dir)), out_(out), check_interval_(check_interval) {}
  // The process exit code: 0 after a stop, -1 when there is nothing to stop or
  // another keeper runs.
  int Run(int argc, char** argv);

 private:
  int StopRunningKeeper();
  int Keep();
  void WaitForStopEvent();
  void Monitor();
  void StartLog();
  std::string WhatBecameOfTheDaemon();
  void RestartDaemon();
  void Say(const char* line);

  std::string install_dir_;
  std::FILE* out_;
  const std::chrono::milliseconds check_interval_;
  std::atomic<bool> keeping_{false};  // written by the main thread, read by the monitor
  std::mutex wake_lock_;
  std::condition_variable wake_;  // cuts the monitor's sleep short when keeping ends
  std::string last_end_;          // how the daemon last seen to end did, when it was ours; monitor only
};

}  // namespace tolmara::keeper
