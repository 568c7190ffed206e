#include "daemon/worker_pool.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "daemon/access_handler.h"
#include "runtime/vantrel.h"

namespace tolmara::daemon {
namespace {

constexpr char kTag[] = "daemon";

}  // namespace

WorkerPool::WorkerPool(const DaemonSettings& settings, const ModuleLibrary& library, RadiusSocket& socket,
                       RequestGuards& guards, ChallengeStore& challenges)
    : settings_(settings),
      library_(library),
      socket_(socket),
      guards_(guards),
      challenges_(challenges),
      stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WorkerPool::~WorkerPool() {
  Stop();
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

bool WorkerPool::Start(int count, std::string* error) {
  if (stop_fd_ < 0) return *error = std::string("cannot create the workers' stop event: ") + std::strerror(errno), false;
  int started = 0;
  try {
    for (; started < count; ++started) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        ++running_;
      }
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (...) {
        ReportEnd();
        throw;
      }
    }
  } catch (const std::system_error& failure) {
    std::lock_guard<std::mutex> hold(lock_);
    start_error_ = std::string("cannot start worker thread: ") + failure.what();
  }
  std::unique_lock<std::mutex> hold(lock_);
  start_reported_.wait(hold, [&] { return reported_ == started; });
  if (start_error_.empty()) return true;
  *error = start_error_;
  hold.unlock();
  Stop();
  return false;
}

void WorkerPool::ReportStart(bool made, const std::string& error) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!made && start_error_.empty()) start_error_ = error;
  ++reported_;
  start_reported_.notify_all();
}

void WorkerPool::ReportEnd() {
  std::lock_guard<std::mutex> hold(lock_);
  --running_;
  ended_.notify_all();
}

bool WorkerPool::Stop(std::chrono::milliseconds patience) {
  if (!stopping_.exchange(true)) {
    const uint64_t one = 1;
    if (stop_fd_ >= 0 && ::write(stop_fd_, &one, sizeof one) < 0) txtlog(TXTLOG_ERR, kTag, "cannot wake the workers");
  }
  {
    std::unique_lock<std::mutex> hold(lock_);
    const auto all_ended = [this] { return running_ == 0; };
    if (patience == std::chrono::milliseconds::max()) ended_.wait(hold, all_ended);
    else if (!ended_.wait_for(hold, patience, all_ended)) return false;
  }
  for (std::thread& worker : threads_)
    if (worker.joinable()) worker.join();
  threads_.clear();
  return true;
}

// The instance is made, used and destroyed on this thread alone.
void WorkerPool::Work() {
  struct EndReport {
    WorkerPool* pool;
    ~EndReport() { pool->ReportEnd(); }  // after the instance below is destroyed
  } end_report{this};
  std::string error;
  const std::unique_ptr<ModuleHost> instance = ModuleHost::Create(library_, &error);
  ReportStart(instance != nullptr, error);
  if (!instance) return;
  AccessHandler access(settings_, instance->module(), instance->handle(), guards_, challenges_);
  RadiusSocket::Inbox inbox;
  const auto answer = [&access](const std::string& datagram, uint32_t address, uint16_t port) {
    return access.Handle(datagram, Peer{address, port});
  };
  pollfd watched[] = {{stop_fd_, POLLIN, 0}, {socket_.fd(), POLLIN, 0}};
  while (!stopping_.load(std::memory_order_relaxed)) {
    if (socket_.AnswerOne(inbox, answer)) continue;
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) {
      txtlog(TXTLOG_ERR, kTag, "worker cannot wait for requests: %s", std::strerror(errno));
      return;
    }
  }
}

}  // namespace tolmara::daemon
