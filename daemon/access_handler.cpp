#include "daemon/access_handler.h"

#include <arpa/inet.h>

#include "daemon/radius_crypto.h"
#include "runtime/vantrel.h"

namespace tolmara::daemon {
namespace {

constexpr char kTag[] = "radius";
constexpr int kWarning = 4, kInfo = 6;
constexpr int kValueBuffer = 256;
constexpr int kLongValueBuffer = 2049;

// Adds a dotted IPv4 TEXT as an address attribute; a text that is no address is left out.
void AddAddress(uint8_t type, const std::string& text, RadiusPacket* packet) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) == 1)
    packet->attributes.push_back({type, std::string(reinterpret_cast<const char*>(&address), 4)});
}

}  // namespace

bool AccessHandler::Lookup(mod_lookup lookup, const std::string& user, std::string* value) {
  char buffer[kValueBuffer] = {};
  const int length = lookup(module_.handle(), user.c_str(), buffer, kValueBuffer);
  if (length < 0) return false;
  if (length < kValueBuffer) return *value = buffer, true;
  // A longer value (a prompt spread over several attributes) is asked for again
  // whole, up to a bound that keeps any answer within one packet.
  std::string whole(static_cast<size_t>(length < kLongValueBuffer ? length + 1 : kLongValueBuffer), '\0');
  if (lookup(module_.handle(), user.c_str(), whole.data(), static_cast<int>(whole.size())) < 0) return false;
  *value = whole.c_str();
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
  if (settings_.enable_mobile && Lookup(module.get_mobile, user, &value) && !value.empty())
    accept->attributes.push_back({attribute::kCallbackNumber, value});
}

std::string AccessHandler::Handle(const std::string& datagram, const std::string& client) {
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
  if (user == nullptr) response.code = radius_code::kAccessReject;
  else if (settings_.enable_challenge && request->Find(attribute::kState))
    response.code =
        AnswerChallenge(*request, *user, client, &reason) ? radius_code::kAccessAccept : radius_code::kAccessReject;
  else if (!Authenticate(*request, *user, &reason)) response.code = radius_code::kAccessReject;
  else if (settings_.enable_challenge) response.code = ChallengeOrAccept(*user, client, &response, &reason);
  else response.code = radius_code::kAccessAccept;

  if (response.code == radius_code::kAccessAccept) {
    AddReplyValues(*user, &response);
    txtlog(kInfo, kTag, "Access-Accept for %s", user->c_str());
  } else if (response.code == radius_code::kAccessChallenge) {
    txtlog(kInfo, kTag, "Access-Challenge for %s", user->c_str());
  } else {
    response.code = radius_code::kAccessReject;
    txtlog(kInfo, kTag, "Access-Reject for %s: %s", user ? user->c_str() : "", reason.c_str());
  }
  return SignResponse(response, request->authenticator, settings_.shared_secret);
}

}  // namespace tolmara::daemon
