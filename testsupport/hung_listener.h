// A TCP server that accepts connections and never answers: what a client sees
// of a database host that hangs, or of a port taken over from a stopped server.
#pragma once
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace tolmara::testing {

class HungListener {
 public:
  // Listens on 127.0.0.1:PORT, or on a free port when PORT is 0. Throws when
  // the port cannot be had.
  explicit HungListener(int port = 0);
  ~HungListener();
  HungListener(const HungListener&) = delete;
  HungListener& operator=(const HungListener&) = delete;

  int port() const { return port_; }
  // Connections accepted so far.
  size_t accepted() const;
  // Stops listening and closes every accepted connection, so that peers read
  // end of file. Call from the owning thread.
  void Close();

 private:
  void Accept();

  int port_ = 0;
  int listener_ = -1;
  int wake_[2] = {-1, -1};  // Close() writes to it to end the accepting thread
  mutable std::mutex mutex_;
  std::vector<int> connections_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace tolmara::testing
