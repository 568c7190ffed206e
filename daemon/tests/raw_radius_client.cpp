/*
 * Speaks RADIUS to a daemon on loopback over one connected UDP socket. SendPap and
 * SendStatusServer take the next one-byte identifier, build the request with the testing helpers
 * and record that identifier's request authenticator in pending_. Receive accepts only answers
 * whose response authenticator matches a pending entry, removes that entry, and counts every other
 * datagram in garbled_. Exchange and CodeOf ignore pending_ and return the first datagram that
 * comes back unchecked, so they can consume an answer meant for a signed request.
 */
#include "raw_radius_client.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "daemon/radius_crypto.h"
#include "radius_requests.h"

namespace tolmara::daemon {

// sin_port stays 0, so bind takes an ephemeral port on address FROM. connect then fixes the
// destination, which lets send omit it and makes recv take datagrams from that server address
// only.
RawRadiusClient::RawRadiusClient(int port, std::string secret, uint32_t from)
    : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), secret_(std::move(secret)) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(from);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  server.sin_port = htons(static_cast<uint16_t>(port));
  ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server);
}

RawRadiusClient::~RawRadiusClient() { ::close(fd_); }

uint8_t RawRadiusClient::SendPap(const std::string& user, const std::string& password,
                                 const std::vector<RadiusAttribute>& extra) {
  // The uint8_t counter wraps from 255 back to 0, and a reused identifier replaces its older
  // pending entry.
  const uint8_t identifier = next_identifier_++;
  std::vector<RadiusAttribute> attributes = {{attribute::kUserName, user}, testing::Password(password, identifier)};
  attributes.insert(attributes.end(), extra.begin(), extra.end());
  const std::string datagram = testing::Request(radius_code::kAccessRequest, identifier, attributes);
  // Receive needs this authenticator later, because the response authenticator is computed over
  // the request's.
  pending_[identifier] = testing::AuthenticatorOf(identifier);
  ::send(fd_, datagram.data(), datagram.size(), 0);
  return identifier;
}

std::string RawRadiusClient::Exchange(const std::string& datagram, std::chrono::milliseconds timeout) {
  ::send(fd_, datagram.data(), datagram.size(), 0);
  pollfd readable{fd_, POLLIN, 0};
  // A timeout and a poll error both give the empty string, as does anything other than one ready
  // descriptor.
  if (::poll(&readable, 1, static_cast<int>(timeout.count())) != 1) return {};
  char answer[4096];
  const ssize_t got = ::recv(fd_, answer, sizeof answer, 0);
  return got > 0 ? std::string(answer, static_cast<size_t>(got)) : std::string();
}

int RawRadiusClient::CodeOf(const std::string& datagram, std::chrono::milliseconds timeout) {
  const std::string answer = Exchange(datagram, timeout);
  // The cast goes through uint8_t so that codes above 127 do not turn negative where char is
  // signed.
  return answer.empty() ? 0 : static_cast<uint8_t>(answer[0]);
}

uint8_t RawRadiusClient::SendStatusServer() {
  const uint8_t identifier = next_identifier_++;
  const std::string datagram = testing::Request(radius_code::kStatusServer, identifier, {});
  pending_[identifier] = testing::AuthenticatorOf(identifier);
  ::send(fd_, datagram.data(), datagram.size(), 0);
  return identifier;
}

std::optional<RawRadiusClient::Answer> RawRadiusClient::Receive(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // This is recomputed on each pass so that discarded datagrams do not extend the total wait.
    // With a TIMEOUT of 0, poll only checks and does not wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{fd_, POLLIN, 0};
    if (left.count() < 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char bytes[4096];
    const ssize_t got = ::recv(fd_, bytes, sizeof bytes, 0);
    if (got <= 0) continue;
    const std::string datagram(bytes, static_cast<size_t>(got));
    const std::optional<ParsedPacket> packet = ParseRadiusPacket(datagram);
    // An unparsable datagram, or one whose identifier has no pending request, counts as garbled.
    const auto request = packet ? pending_.find(packet->identifier()) : pending_.end();
    if (request == pending_.end()) {
      ++garbled_;
      continue;
    }
    const std::string_view whole = packet->bytes();
    // The expected response authenticator is MD5 over the code, identifier and length (bytes 0-3),
    // the request authenticator, the attributes from byte 20 on, and the secret.
    const Digest expected = Md5({whole.substr(0, 4), request->second, whole.substr(20), secret_});
    if (View(expected) != packet->authenticator()) {
      ++garbled_;
      continue;
    }
    // Erasing the entry makes any second answer to the same identifier count as garbled.
    pending_.erase(request);
    const std::optional<std::string_view> class_value = packet->Find(attribute::kClass);
    return Answer{packet->code(), packet->identifier(), class_value ? std::string(*class_value) : std::string(),
                  datagram};
  }
}

}  // namespace tolmara::daemon
