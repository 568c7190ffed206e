// Answers Access-Requests with the module: PAP through auth, CHAP through
// get_pass, the challenge as second step when switched on, and the reply values
// that the settings switch on.
#pragma once
#include <string>

#include "daemon/challenge_store.h"
#include "daemon/daemon_settings.h"
#include "daemon/module_host.h"
#include "daemon/radius_packet.h"

namespace tolmara::daemon {

class AccessHandler {
 public:
  AccessHandler(const DaemonSettings& settings, const ModuleHost& module, ChallengeStore& challenges)
      : settings_(settings), module_(module), challenges_(challenges) {}
  // The response datagram to a request from the IPv4 address CLIENT (dotted),
  // or empty when the request is to be dropped unanswered.
  std::string Handle(const std::string& datagram, const std::string& client);

 private:
  bool Authenticate(const RadiusPacket& request, const std::string& user, std::string* reason);
  void AddReplyValues(const std::string& user, RadiusPacket* accept);
  bool Lookup(mod_lookup lookup, const std::string& user, std::string* value);
  // The challenge step (access_challenge.cpp).
  uint8_t ChallengeOrAccept(const std::string& user, const std::string& client, RadiusPacket* challenge,
                            std::string* reason);
  bool AnswerChallenge(const RadiusPacket& request, const std::string& user, const std::string& client,
                       std::string* reason);

  const DaemonSettings& settings_;
  const ModuleHost& module_;
  ChallengeStore& challenges_;
};

}  // namespace tolmara::daemon
