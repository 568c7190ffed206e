// A RADIUS client on a plain UDP socket for the tests that time or flood the
// daemon: signed PAP requests, answers checked against the request they answer.
#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "daemon/radius_packet.h"

namespace tolmara::daemon {

class RawRadiusClient {
 public:
  // A client on its own port of loopback address FROM (host byte order).
  RawRadiusClient(int port, std::string secret, uint32_t from = 0x7F000001);
  ~RawRadiusClient();

  // Sends a signed Access-Request, with EXTRA attributes after the password; its identifier.
  uint8_t SendPap(const std::string& user, const std::string& password,
                  const std::vector<RadiusAttribute>& extra = {});
  // Sends DATAGRAM as it is; the next datagram that comes back within TIMEOUT,
  // unchecked, or empty. For requests the test builds itself.
  std::string Exchange(const std::string& datagram, std::chrono::milliseconds timeout);
  // The code of what comes back for DATAGRAM within TIMEOUT; 0 for nothing.
  int CodeOf(const std::string& datagram, std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));
  // Sends a signed Status-Server; its identifier.
  uint8_t SendStatusServer();
  // The next answer within TIMEOUT whose authenticator proves it answers a request
  // of ours (which it names), or nothing. A forged or garbled answer counts as none.
  struct Answer {
    uint8_t code;
    uint8_t identifier;
    std::string class_value;  // empty when the answer has no Class
    std::string bytes;        // the whole datagram
  };
  std::optional<Answer> Receive(std::chrono::milliseconds timeout);
  int garbled() const { return garbled_; }

  RawRadiusClient(const RawRadiusClient&) = delete;
  RawRadiusClient& operator=(const RawRadiusClient&) = delete;

 private:
  int fd_;
  std::string secret_;
  uint8_t next_identifier_ = 0;
  std::map<uint8_t, std::string> pending_;  // request authenticators by identifier
  int garbled_ = 0;
};

}  // namespace tolmara::daemon
