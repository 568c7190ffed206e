/*
 * Runs a pool of threads, each owning its own module instance, that wait on the shared sockets and
 * answer one datagram at a time. Handlers report the start and end of a request's lookups through
 * Begin and End. A watch thread runs every 50 ms and works from those reports. It marks workers
 * held, queues reruns through rerun_fd_, rejects expired requests and starts replacements up to
 * MostHeld. The worker list and rerun queue are guarded by lock_. stop_fd_ wakes every waiter for
 * good, and Stop waits for running_ to reach zero before joining.
 */
#include "daemon/worker_pool.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>

#include "daemon/access_handler.h"
#include "runtime/vantrel.h"

namespace tolmara::daemon {
namespace {

constexpr char kTag[] = "daemon";
constexpr std::chrono::milliseconds kWatchTick{50};
// A replacement that could not start is tried again after this.
constexpr std::chrono::seconds kReplacementRetry{1};

// The worker record of the calling thread, for the handler's calls to the watch.
thread_local void* current_worker = nullptr;

// One worker's wait for a datagram, a second run or the stop. A datagram wakes
// one idle worker, not all of them (EPOLLEXCLUSIVE): with several workers on one
// socket, waking every one for each datagram costs more than the answer itself.
class Waiter {
 public:
  // The stop and rerun events are registered without EPOLLEXCLUSIVE, so they wake every waiting
  // worker. The semaphore read in TakeRerun lets only one worker take each rerun.
  Waiter(int stop_fd, const std::vector<int>& socket_fds, int rerun_fd) : fd_(::epoll_create1(EPOLL_CLOEXEC)) {
    Add(stop_fd, 0);
    for (int socket_fd : socket_fds) Add(socket_fd, EPOLLEXCLUSIVE);
    Add(rerun_fd, 0);
  }
  ~Waiter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // False on a failure other than an interruption.
  bool Wait() const {
    epoll_event events[4];
    // The events themselves are not looked at: waking is enough, because the loop then tries the
    // rerun queue and the socket again.
    return ::epoll_wait(fd_, events, 4, -1) >= 0 || errno == EINTR;
  }

 private:
  void Add(int fd, unsigned flags) {
    epoll_event event{};
    event.events = EPOLLIN | flags;
    event.data.fd = fd;
    // After one failed registration fd_ is -1, later Adds do nothing, and ok() reports the
    // failure.
    if (fd_ >= 0 && ::epoll_ctl(fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

  int fd_;
};

}  // namespace

WorkerPool::WorkerPool(const DaemonSettings& settings, const ModuleLibrary& library, RadiusSocket& socket,
                       RequestGuards& guards, ChallengeStore& challenges)
    : settings_(settings),
      library_(library),
      socket_(socket),
      guards_(guards),
      challenges_(challenges),
      deadline_(std::chrono::seconds(settings.command_timeout)),
      rerun_after_(deadline_ / 2),
      stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      rerun_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE)) {}

WorkerPool::~WorkerPool() {
  Stop();
  for (int fd : {stop_fd_, rerun_fd_})
    if (fd >= 0) ::close(fd);
}

bool WorkerPool::Start(int count, std::string* error) {
  if (stop_fd_ < 0 || rerun_fd_ < 0)
    return *error = std::string("cannot create the workers' events: ") + std::strerror(errno), false;
  std::unique_lock<std::mutex> hold(lock_);
  count_ = count;
  int started = 0;
  while (started < count && StartWorker(&start_error_)) ++started;
  // Releases lock_ while waiting so that each started worker can call ReportStart, whether or not
  // its module instance was made.
  start_reported_.wait(hold, [&] { return reported_ == started; });
  if (start_error_.empty()) {
    try {
      watch_ = std::thread([this] { Watch(); });
      serving_ = true;
      return true;
    } catch (const std::system_error& failure) {
      start_error_ = std::string("cannot start the deadline watch: ") + failure.what();
    }
  }
  *error = start_error_;
  // Stop takes lock_ itself, so it must be released first.
  hold.unlock();
  Stop();
  return false;
}

bool WorkerPool::StartWorker(std::string* error) {
  // A std::list keeps this reference valid while other records are added or erased. running_ is
  // counted before the thread exists, so Stop waits for it even before it reports.
  Worker& worker = workers_.emplace_back();
  ++running_;
  try {
    worker.thread = std::thread([this, &worker] { Work(&worker); });
    return true;
  } catch (const std::system_error& failure) {
    workers_.pop_back();
    --running_;
    // Only the first failure is kept.
    if (error->empty()) *error = std::string("cannot start worker thread: ") + failure.what();
    return false;
  }
}

void WorkerPool::ReportStart(bool made, const std::string& error) {
  std::lock_guard<std::mutex> hold(lock_);
  ++reported_;
  start_reported_.notify_all();
  // Once serving, a failed start is a replacement: it is logged, and replacement_failed_at_ holds
  // back the watch's next attempt for kReplacementRetry.
  if (made) return;
  if (!serving_) {
    if (start_error_.empty()) start_error_ = error;
    return;
  }
  txtlog(TXTLOG_ERR, kTag, "a worker in place of a held one could not start: %s", error.c_str());
  replacement_failed_at_ = Clock::now();
}

void WorkerPool::ReportEnd(Worker* self) {
  std::lock_guard<std::mutex> hold(lock_);
  --running_;
  // The thread is past its instance's destruction, so the watch or Stop may join it.
  self->ended = true;
  ended_.notify_all();
}

bool WorkerPool::Stop(std::chrono::milliseconds patience) {
  // Only the first call writes the stop event. A later call, such as the destructor after a failed
  // Start, only waits. The event is never read, so it stays readable.
  if (!stopping_.exchange(true)) {
    const uint64_t one = 1;
    if (stop_fd_ >= 0 && ::write(stop_fd_, &one, sizeof one) < 0) txtlog(TXTLOG_ERR, kTag, "cannot wake the workers");
  }
  {
    std::unique_lock<std::mutex> hold(lock_);
    watch_wakes_.notify_all();
    const auto all_ended = [this] { return running_ == 0; };
    // With bounded patience a timeout returns without joining, leaving the watch and the workers
    // running.
    if (patience == std::chrono::milliseconds::max()) ended_.wait(hold, all_ended);
    else if (!ended_.wait_for(hold, patience, all_ended)) return false;
  }
  if (watch_.joinable()) watch_.join();
  for (Worker& worker : workers_)
    if (worker.thread.joinable()) worker.thread.join();
  workers_.clear();
  return true;
}

int WorkerPool::ThreadCount() {
  std::lock_guard<std::mutex> hold(lock_);
  int alive = 0;
  for (const Worker& worker : workers_) alive += worker.ended ? 0 : 1;
  return alive;
}

void WorkerPool::Begin(const std::shared_ptr<Ticket>& ticket) {
  auto* self = static_cast<Worker*>(current_worker);
  std::lock_guard<std::mutex> hold(lock_);
  self->ticket = ticket;
  self->busy_since = Clock::now();
}

void WorkerPool::End() {
  auto* self = static_cast<Worker*>(current_worker);
  std::lock_guard<std::mutex> hold(lock_);
  self->ticket.reset();
}

int WorkerPool::Answering() const {
  int answering = 0;
  // A held, retiring or ended worker does not count toward count_.
  for (const Worker& worker : workers_) answering += worker.held || worker.retiring || worker.ended ? 0 : 1;
  return answering;
}

// A held worker whose call came back ends when enough others answer.
bool WorkerPool::Retire(Worker* self) {
  // A relaxed check first spares a worker that was never held from taking lock_ after every
  // request; the answer is checked again under the lock.
  if (!self->held.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> hold(lock_);
  if (!self->held) return false;
  self->held = false;
  // Example: with count_ 4 and five workers answering, including this one now that it is no longer
  // held, 5 > 4 and it retires. With four answering it stays.
  if (Answering() <= count_) return false;
  self->retiring = true;
  return true;
}

std::shared_ptr<Ticket> WorkerPool::TakeRerun() {
  // The counter spares a read while nothing waits. The nonblocking read fails when another worker
  // already took the last count, and then nothing is returned.
  if (reruns_waiting_.load(std::memory_order_relaxed) == 0) return nullptr;
  uint64_t one = 0;
  if (::read(rerun_fd_, &one, sizeof one) != sizeof one) return nullptr;
  std::lock_guard<std::mutex> hold(lock_);
  if (reruns_.empty()) return nullptr;
  std::shared_ptr<Ticket> ticket = std::move(reruns_.front());
  reruns_.pop_front();
  --reruns_waiting_;
  return ticket;
}

// The instance is made, used and destroyed on this thread alone.
void WorkerPool::Work(Worker* self) {
  current_worker = self;
  struct EndReport {
    WorkerPool* pool;
    Worker* self;
    // Declared before the instance, so it is destroyed after it: ReportEnd runs past the
    // instance's destruction on every return path.
    ~EndReport() { pool->ReportEnd(self); }  // after the instance below is destroyed
  } end_report{this, self};
  std::string error;
  const std::unique_ptr<ModuleHost> instance = ModuleHost::Create(library_, &error);
  // Reported even on failure, so that Start's wait for every report completes.
  ReportStart(instance != nullptr, error);
  if (!instance) return;
  AccessHandler access(settings_, instance->module(), instance->handle(), guards_, challenges_, this,
                       library_.extensions());
  RadiusSocket::Inbox inbox;
  const auto answer = [&access](const std::string& datagram, const Peer& peer) { return access.Handle(datagram, peer); };
  const Waiter waiter(stop_fd_, socket_.fds(), rerun_fd_);
  if (!waiter.ok()) {
    txtlog(TXTLOG_ERR, kTag, "worker cannot wait for requests: %s", std::strerror(errno));
    return;
  }
  while (!stopping_.load(std::memory_order_relaxed)) {
    // Reruns are taken before new datagrams. An empty response sends nothing.
    if (const std::shared_ptr<Ticket> again = TakeRerun()) {
      const std::string response = access.Rerun(again);
      if (!response.empty()) socket_.SendTo(response, again->peer);
    } else if (!socket_.AnswerOne(inbox, answer)) {
      if (!waiter.Wait()) {
        txtlog(TXTLOG_ERR, kTag, "worker cannot wait for requests: %s", std::strerror(errno));
        return;
      }
      continue;
    }
    guards_.log_rotation.Check();
    // Returning here still runs end_report, and ReportEnd then lowers running_.
    if (Retire(self)) return;
  }
}

// Every tick: deadlines kept, held workers replaced, ended ones joined. The
// answers to expired requests go out after the lock is released.
void WorkerPool::Watch() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stopping_.load()) {
    // Stop's notification ends the wait early instead of after the tick.
    watch_wakes_.wait_for(hold, kWatchTick);
    if (stopping_.load()) break;
    const Clock::time_point now = Clock::now();
    std::vector<std::shared_ptr<Ticket>> expired;
    KeepDeadlines(now, &expired);
    int held = 0;
    for (const Worker& worker : workers_) held += worker.held && !worker.ended ? 1 : 0;
    // Saturated while the answering workers' own lookups could still take the
    // held ones up to the bound: they then start none, and the bound is never passed.
    saturated_.store(held >= MostHeld(count_) - count_, std::memory_order_relaxed);
    // replacement_failed_at_ starts at the clock's epoch, so the first replacement is tried at
    // once.
    if (now - replacement_failed_at_ >= kReplacementRetry) {
      std::string error;
      // Starts workers until count_ answer, the held bound is reached or a start fails. These
      // starts are not waited for: a later instance failure arrives through ReportStart.
      while (Answering() < count_ && held < MostHeld(count_) && StartWorker(&error)) {
      }
      if (!error.empty()) {
        txtlog(TXTLOG_ERR, kTag, "%s", error.c_str());
        replacement_failed_at_ = now;
      }
    }
    std::vector<std::thread> finished;
    for (auto worker = workers_.begin(); worker != workers_.end();) {
      if (!worker->ended) {
        ++worker;
        continue;
      }
      // Ended workers are erased under the lock, and their threads are joined after it is
      // released. They are past ReportEnd, so the joins are short.
      finished.push_back(std::move(worker->thread));
      worker = workers_.erase(worker);
    }
    // Released before sending rejects and joining, because workers need lock_ for Begin, End and
    // ReportEnd.
    hold.unlock();
    for (const std::shared_ptr<Ticket>& ticket : expired) {
      // A ticket whose Take returns false is skipped, so the reject is sent only for tickets that
      // Take grants.
      if (!ticket->Take()) continue;
      const std::string reject = DeadlineReject(settings_, guards_, ticket->datagram, ticket->peer);
      // The reject is recorded under the ticket's key even when empty, before it is sent.
      guards_.answers.Complete(ticket->key, reject);
      if (!reject.empty()) socket_.SendTo(reject, ticket->peer);
    }
    for (std::thread& thread : finished)
      if (thread.joinable()) thread.join();
    guards_.reject_lines.Flush(now);
    guards_.log_rotation.Check();
    hold.lock();
  }
}

void WorkerPool::KeepDeadlines(Clock::time_point now, std::vector<std::shared_ptr<Ticket>>* expired) {
  for (Worker& worker : workers_) {
    if (!worker.ticket || worker.ended) continue;
    // busy_since is set at Begin, so a worker counts as held once one request's lookups have run
    // for 250 ms. The flag is never cleared here.
    if (!worker.held && now - worker.busy_since >= kHeldAfter) worker.held = true;
    Ticket& ticket = *worker.ticket;
    // An answered ticket is neither rejected nor rerun.
    if (ticket.Answered()) continue;
    if (now - ticket.started >= deadline_) {
      expired->push_back(worker.ticket);
    } else if (settings_.has_standby && now - ticket.started >= rerun_after_ && !ticket.run_again) {
      ticket.run_again = true;
      reruns_.push_back(worker.ticket);
      ++reruns_waiting_;
      const uint64_t one = 1;
      // If the event cannot be written, the queue entry is undone so that the queue,
      // reruns_waiting_ and the eventfd counter stay equal.
      if (::write(rerun_fd_, &one, sizeof one) < 0) {
        reruns_.pop_back();
        --reruns_waiting_;
      }
    }
  }
}

}  // namespace tolmara::daemon
