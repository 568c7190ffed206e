#include "keeper/keeper.h"

#include <cstring>
#include <thread>

#include "common/tolmara_names.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/run_program.h"

namespace tolmara::keeper {

using platform::EventOpenResult;
using platform::NamedEvent;
using platform::NamedMutex;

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

void Keeper::RestartDaemon() {
  Say("TolmaraD is dead, need restart!\n");
  const std::string daemon = "\"" + install_dir_ + "/" + names::kDaemonProgram + "\"";
  Say(platform::RunProgram(daemon, "", 1) ? "Restart TolmaraD success!\n" : "Restart TolmaraD failed!\n");
}

}  // namespace tolmara::keeper
