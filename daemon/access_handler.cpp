#include "daemon/access_handler.h"

#include <arpa/inet.h>

#include "daemon/radius_crypto.h"
#include "runtime/vantrel.h"

namespace tolmara::daemon {
namespace {

constexpr char kTag[] = "radius";
constexpr int kWarning = 4, kInfo = 6;
constexpr int kValueBuffer = 256;

// Adds a dotted IPv4 TEXT as an address attribute; a text that is no address is left out.
void AddAddress(uint8_t type, const std::string& text, RadiusPacket* packet) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) == 1)
    packet->attributes.push_back({type, std::string(reinterpret_cast<const char*>(&address), 4)});
}

}  // namespace

bool AccessHandler::Lookup(mod_lookup lookup, const std::string& user, std::string* value) {
  char buffer[kValueBuffer] = {};
  if (lookup(module_.handle(), user.c_str(), buffer, kValueBuffer) < 0) return false;
  *value = buffer;
  return true;
}

bool AccessHandler::Authenticate(const RadiusPacket& request, const std::string& user, std::string* reason) {
  const mod_desc& module = module_.module();
  if (settings_.auth_method == AuthMethod::kPap) {
    const std::string* hidden = request.Find(attribute::kUserPassword);
    if (hidden == nullptr) return *reason = "no User-Password for pap", false;
    const std::string password = RevealUserPassword(*hidden, request.authenticator, settings_.shared_secret);
    if (module.auth(module_.handle(), user.c_str(), password.c_str()) == 0) return true;
    return *reason = module.get_error(), false;
  }
  const std::string* chap = request.Find(attribute::kChapPassword);
  if (chap == nullptr) return *reason = "no CHAP-Password for chap", false;
  std::string stored;
  if (!Lookup(module.get_pass, user, &stored)) return *reason = module.get_error(), false;
  const std::string* challenge = request.Find(attribute::kChapChallenge);
  const std::string challenge_bytes =
      challenge ? *challenge : std::string(reinterpret_cast<const char*>(request.authenticator.data()), 16);
  if (ChapResponseMatches(*chap, challenge_bytes, stored)) return true;
  return *reason = "chap response mismatch", false;
}

void AccessHandler::AddReplyValues(const std::string& user, RadiusPacket* accept) {
  const mod_desc& module = module_.module();
  std::string value;
  if (settings_.enable_class && Lookup(module.get_class, user, &value) && !value.empty())
    accept->attributes.push_back({attribute::kClass, value});
  if (settings_.enable_ip_address) {
    if (Lookup(module.get_ipaddr, user, &value)) AddAddress(attribute::kFramedIPAddress, value, accept);
    if (Lookup(module.get_ipmask, user, &value)) AddAddress(attribute::kFramedIPNetmask, value, accept);
  }
}

std::string AccessHandler::Handle(const std::string& datagram) {
  const std::optional<RadiusPacket> request = ParseRadiusPacket(datagram);
  if (!request || request->code != radius_code::kAccessRequest) return {};
  if (!MessageAuthenticatorValid(datagram, settings_.shared_secret)) {
    txtlog(kWarning, kTag, "request %u dropped: Message-Authenticator does not match the shared secret",
           request->identifier);
    return {};
  }
  const std::string* user = request->Find(attribute::kUserName);
  RadiusPacket response;
  response.identifier = request->identifier;
  if (request->Find(attribute::kMessageAuthenticator))
    response.attributes.push_back({attribute::kMessageAuthenticator, std::string(16, '\0')});
  std::string reason = "no User-Name";
  if (user != nullptr && Authenticate(*request, *user, &reason)) {
    response.code = radius_code::kAccessAccept;
    AddReplyValues(*user, &response);
    txtlog(kInfo, kTag, "Access-Accept for %s", user->c_str());
  } else {
    response.code = radius_code::kAccessReject;
    txtlog(kInfo, kTag, "Access-Reject for %s: %s", user ? user->c_str() : "", reason.c_str());
  }
  return SignResponse(response, request->authenticator, settings_.shared_secret);
}

}  // namespace tolmara::daemon
