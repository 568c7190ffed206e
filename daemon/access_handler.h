// Answers RADIUS requests in separate steps, each of which may drop the request:
// well formed, from a known client, signed as the settings require, a
// retransmission answered from the cache, attributes decoded and checked; then
// the decision with the module (PAP through auth, CHAP through get_pass, the
// challenge as second step when switched on, the reply values the settings
// switch on), encoded and signed.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "authmod/mod_desc.h"
#include "daemon/challenge_store.h"
#include "daemon/daemon_settings.h"
#include "daemon/radius_packet.h"
#include "daemon/request_guards.h"

namespace tolmara::daemon {

// Where a datagram came from; both in host byte order.
struct Peer {
  uint32_t address;
  uint16_t port;
};

// The checked contents of an Access-Request.
struct Credentials {
  std::optional<std::string_view> user;      // absent: rejected, not dropped
  std::optional<std::string> password;       // PAP, clear text
  std::optional<std::string_view> chap;      // CHAP-Password: identifier and response
  std::string_view challenge;                // CHAP-Challenge, or the request authenticator
  std::optional<std::string_view> state;     // the State of an Access-Challenge being answered
};

// One handler per thread that answers requests, each with its own module
// instance; GUARDS and CHALLENGES are shared by all of them.
class AccessHandler {
 public:
  AccessHandler(const DaemonSettings& settings, const mod_desc& module, mod_handle handle, RequestGuards& guards,
                ChallengeStore& challenges)
      : settings_(settings), module_(module), handle_(handle), guards_(guards), challenges_(challenges) {}
  // The response datagram, or empty when the request is to be dropped unanswered.
  std::string Handle(std::string_view datagram, const Peer& peer);

 private:
  std::string Drop(DropReason reason, const ParsedPacket* request, const Peer& peer);
  std::optional<DropReason> CheckSignature(const ParsedPacket& request, const Peer& peer);
  std::string AnswerAccessRequest(const ParsedPacket& request, const Peer& peer);
  RadiusPacket Decide(const ParsedPacket& request, const Credentials& credentials, const Peer& peer);
  uint8_t DecideCode(const Credentials& credentials, const std::string& client, RadiusPacket* response,
                     std::string* reason);
  bool Authenticate(const Credentials& credentials, std::string* reason);
  // The challenge step (access_challenge.cpp).
  uint8_t ChallengeOrAccept(const std::string& user, const std::string& client, RadiusPacket* challenge,
                            std::string* reason);
  bool AnswerChallenge(const Credentials& credentials, const std::string& client, std::string* reason);
  void AddReplyValues(const std::string& user, RadiusPacket* accept);
  bool Lookup(mod_lookup lookup, const std::string& user, std::string* value);
  std::string Sign(const RadiusPacket& response, const ParsedPacket& request) const;

  const DaemonSettings& settings_;
  const mod_desc& module_;
  const mod_handle handle_;
  RequestGuards& guards_;
  ChallengeStore& challenges_;
};

// The dotted form of a peer's address, as the challenges know their clients.
std::string AddressText(const Peer& peer);

// The request's user name and password or CHAP response, or nothing when an
// attribute breaks the rules (*PROBLEM says which).
std::optional<Credentials> DecodeCredentials(const ParsedPacket& request, std::string_view secret,
                                             const char** problem);

}  // namespace tolmara::daemon
