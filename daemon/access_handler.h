// Answers Access-Requests with the module: PAP through auth, CHAP through
// get_pass, and the reply values that the settings switch on.
#pragma once
#include <string>

#include "daemon/daemon_settings.h"
#include "daemon/module_host.h"
#include "daemon/radius_packet.h"

namespace tolmara::daemon {

class AccessHandler {
 public:
  AccessHandler(const DaemonSettings& settings, const ModuleHost& module) : settings_(settings), module_(module) {}
  // The response datagram, or empty when the request is to be dropped unanswered.
  std::string Handle(const std::string& datagram);

 private:
  bool Authenticate(const RadiusPacket& request, const std::string& user, std::string* reason);
  void AddReplyValues(const std::string& user, RadiusPacket* accept);
  bool Lookup(mod_lookup lookup, const std::string& user, std::string* value);

  const DaemonSettings& settings_;
  const ModuleHost& module_;
};

}  // namespace tolmara::daemon
