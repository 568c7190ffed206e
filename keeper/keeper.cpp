#include "keeper/keeper.h"

#include <sys/stat.h>

#include <cstring>
#include <thread>

#include "common/tolmara_names.h"
#include "platform/child_ends.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/run_program.h"
#include "runtime/vantrel.h"

namespace tolmara::keeper {

using platform::EventOpenResult;
using platform::NamedEvent;
using platform::NamedMutex;

namespace {

constexpr char kTag[] = "keeper";
constexpr int kLogLimit = 1 << 20;  // a restart a second for days fits; then the file wraps

}  // namespace

void Keeper::Say(const char* line) {
  std::fputs(line, out_);
  std::fflush(out_);
}

int Keeper::Run(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "-stop") == 0) return StopRunningKeeper();
  return Keep();
}

int Keeper::StopRunningKeeper() {
  if (NamedEvent::Set(names::kKeeperEvent) != EventOpenResult::kSet) {
    Say("Open Event failed. Tolmara_Keeper is not running!\n");
    return -1;
  }
  Say("Stop Tolmara_Keeper!\n");
  return 0;
}

int Keeper::Keep() {
  if (NamedMutex::Exists(names::kKeeperMutex)) {
    Say("Another Tolmara_Keeper is running!\n");
    return -1;
  }
  std::string error;
  bool already_running = false;
  auto alive = NamedMutex::Create(names::kKeeperMutex, &already_running, &error);
  if (!alive) return -1;
  if (already_running) {  // lost a race with another keeper starting at the same moment
    Say("Another Tolmara_Keeper is running!\n");
    return -1;
  }
  StartLog();
  keeping_ = true;
  std::thread monitor(&Keeper::Monitor, this);
  WaitForStopEvent();
  monitor.join();
  Say("Tolmara Exit!\n");
  return 0;
}

void Keeper::WaitForStopEvent() {
  std::string error;
  if (auto stop = NamedEvent::Create(names::kKeeperEvent, &error)) {
    Say("mainloop wait Tolmara_Keeper Stop Event\n");
    while (!stop->Wait(-1)) {
    }
    Say("mainloop got a stop message\n");
  }
  {
    std::lock_guard<std::mutex> hold(wake_lock_);
    keeping_ = false;
  }
  wake_.notify_all();
}

void Keeper::Monitor() {
  Say("Enter ThreadFunc\n");
  while (keeping_) {
    {
      std::unique_lock<std::mutex> hold(wake_lock_);
      wake_.wait_for(hold, check_interval_, [this] { return !keeping_; });
    }
    if (NamedMutex::Exists(names::kDaemonMutex)) continue;
    // Read again right before a restart: the console stops the daemon just
    // before it stops us, and that daemon must stay stopped.
    if (!keeping_) break;
    RestartDaemon();
  }
}

// Its own file beside the daemon's days: the standard output goes nowhere when
// the console starts the keeper hidden.
void Keeper::StartLog() {
  const std::string log_dir = install_dir_ + "/" + names::kLogDirectory;
  ::mkdir(log_dir.c_str(), 0700);
  txtlog_init(names::kKeeperLogName, log_dir.c_str());
  txtlog_everyday(0);
  txtlog_maxsize(kLogLimit);
  // A daemon this keeper starts is its child once the launcher is gone, so its end can be read.
  if (!platform::AdoptOrphans()) txtlog(TXTLOG_NOTICE, kTag, "the ends of restarted daemons cannot be read");
  txtlog(TXTLOG_INFO, kTag, "watching %s/%s", install_dir_.c_str(), names::kDaemonProgram);
}

// Only a daemon that this keeper started is its child; the console's first one is not.
std::string Keeper::WhatBecameOfTheDaemon() {
  for (const platform::ChildEnd& end : platform::CollectEndedChildren())
    last_end_ = "process " + std::to_string(end.pid) + " " + end.how;
  std::string found = last_end_.empty() ? "its process is gone (how it ended is unknown: not started by this keeper)"
                                        : last_end_;
  last_end_.clear();
  return found;
}

void Keeper::RestartDaemon() {
  Say("TolmaraD is dead, need restart!\n");
  txtlog(TXTLOG_WARNING, kTag, "tolmarad is not running: %s; starting it again", WhatBecameOfTheDaemon().c_str());
  const std::string daemon = "\"" + install_dir_ + "/" + names::kDaemonProgram + "\"";
  const bool started = platform::RunProgram(daemon, "", 1);
  Say(started ? "Restart TolmaraD success!\n" : "Restart TolmaraD failed!\n");
  if (started) txtlog(TXTLOG_INFO, kTag, "started %s again", daemon.c_str());
  else txtlog(TXTLOG_ERR, kTag, "cannot start %s", daemon.c_str());
}

}  // namespace tolmara::keeper
