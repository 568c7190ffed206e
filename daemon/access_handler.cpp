#include "daemon/access_handler.h"

#include <arpa/inet.h>

#include <cstring>

#include "common/settings_keys.h"
#include "daemon/radius_crypto.h"
#include "runtime/vantrel.h"

namespace tolmara::daemon {
namespace {

constexpr char kTag[] = "radius";
constexpr int kValueBuffer = 256;
constexpr int kLongValueBuffer = 2049;
constexpr size_t kMessageAuthenticatorValue = 16;
constexpr size_t kChapPasswordValue = 17;
constexpr char kLockedOut[] = "locked out after wrong answers";
constexpr size_t kMinChapChallenge = 5;

// Adds a dotted IPv4 TEXT as an address attribute; a text that is no address is left out.
void AddAddress(uint8_t type, const std::string& text, RadiusPacket* packet) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) == 1)
    packet->attributes.push_back({type, std::string(reinterpret_cast<const char*>(&address), 4)});
}

std::string PeerText(const Peer& peer) { return AddressText(peer) + ":" + std::to_string(peer.port); }

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool IsServedCode(uint8_t code) {
  return code == radius_code::kAccessRequest || code == radius_code::kStatusServer;
}

}  // namespace

std::string AddressText(const Peer& peer) { return peer.address.ToString(); }

namespace {

// A client's text in double quotes, as one field of a log line: a quote or a NUL
// in it (which would end the line's text) becomes '?'. The log escapes the rest.
std::string Quoted(std::string_view value) {
  std::string quoted = "\"";
  for (char c : value) quoted += c == '"' || c == '\0' ? '?' : c;
  return quoted + "\"";
}

}  // namespace

std::string RequestOrigin(const ParsedPacket& request, const Peer& peer) {
  std::string origin = " from " + AddressText(peer);
  if (const std::optional<std::string_view> nas = request.Find(attribute::kNasIdentifier))
    origin += " NAS-Identifier=" + Quoted(*nas);
  const std::optional<std::string_view> nas_address = request.Find(attribute::kNasIpAddress);
  if (nas_address && nas_address->size() == 4) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, nas_address->data(), text, sizeof text);
    origin += std::string(" NAS-IP-Address=") + text;
  }
  const std::optional<std::string_view> nas_v6 = request.Find(attribute::kNasIpv6Address);
  if (nas_v6 && nas_v6->size() == 16) {
    IpAddress::Bytes bytes;
    std::copy(nas_v6->begin(), nas_v6->end(), bytes.begin());
    origin += " NAS-IPv6-Address=" + IpAddress::FromBytes(bytes).ToString();
  }
  if (const std::optional<std::string_view> station = request.Find(attribute::kCallingStationId))
    origin += " Calling-Station-Id=" + Quoted(*station);
  return origin;
}

namespace {

// RFC 2865 5.33: every Proxy-State of the request comes back in its answer,
// unmodified and in order. An answer too long to carry them beside its own
// attributes becomes a bare Access-Reject.
RadiusPacket WithProxyStates(const ParsedPacket& request, RadiusPacket response, std::string* reason) {
  const std::vector<std::string_view> proxy_states = request.FindAll(attribute::kProxyState);
  const auto append = [&](RadiusPacket* packet) {
    for (std::string_view state : proxy_states) packet->attributes.push_back({attribute::kProxyState, std::string(state)});
  };
  append(&response);
  if (SignedSize(response) <= kMaxPacketSize) return response;
  RadiusPacket reject;
  reject.code = radius_code::kAccessReject;
  reject.identifier = response.identifier;
  append(&reject);
  *reason = "answer too long for one packet";
  return reject;
}

// RESPONSE signed as the answer to REQUEST; empty when it does not fit a packet.
std::string SignedAnswer(const RadiusPacket& response, const ParsedPacket& request, std::string_view secret) {
  if (SignedSize(response) > kMaxPacketSize) return {};
  return SignResponse(response, request.authenticator(), secret);
}

// The one answer to a request: logged with where it came from, then signed.
// Empty when not even a bare reject can carry the request's Proxy-States.
std::string LogAndSign(const DaemonSettings& settings, RequestGuards& guards, const ParsedPacket& request,
                       const Peer& peer, const RadiusPacket& verdict, std::string reason) {
  const RadiusPacket response = WithProxyStates(request, verdict, &reason);
  std::string answer = SignedAnswer(response, request, settings.shared_secret);
  const bool logged = answer.empty() || response.code != radius_code::kAccessReject ||
                      guards.reject_lines.Admit(AddressText(peer));  // rejects: what a stranger can cause at will
  if (!logged) return answer;
  const std::optional<std::string_view> name = request.Find(attribute::kUserName);
  const std::string user = name ? std::string(*name) : std::string();
  const std::string origin = RequestOrigin(request, peer);
  if (answer.empty())
    txtlog(TXTLOG_DEBUG, kTag, "request for %s%s unanswered: its Proxy-States fill a packet", user.c_str(),
           origin.c_str());
  else if (response.code == radius_code::kAccessAccept)
    txtlog(TXTLOG_INFO, kTag, "Access-Accept for %s%s", user.c_str(), origin.c_str());
  else if (response.code == radius_code::kAccessChallenge)
    txtlog(TXTLOG_INFO, kTag, "Access-Challenge for %s%s", user.c_str(), origin.c_str());
  else
    txtlog(TXTLOG_INFO, kTag, "Access-Reject for %s%s: %s", user.c_str(), origin.c_str(), reason.c_str());
  return answer;
}

}  // namespace

std::string DeadlineReject(const DaemonSettings& settings, RequestGuards& guards, std::string_view datagram,
                           const Peer& peer) {
  const std::optional<ParsedPacket> request = ParseRadiusPacket(datagram);
  if (!request) return {};
  RadiusPacket reject;
  reject.code = radius_code::kAccessReject;
  reject.identifier = request->identifier();
  return LogAndSign(settings, guards, *request, peer, reject, reject_reason::kDeadlineMissed);
}

std::optional<Credentials> DecodeCredentials(const ParsedPacket& request, std::string_view secret,
                                             const char** problem) {
  for (uint8_t type : {attribute::kUserName, attribute::kUserPassword, attribute::kChapPassword,
                       attribute::kChapChallenge, attribute::kState})
    if (request.Count(type) > 1) return *problem = "an attribute that may stand once stands twice", std::nullopt;
  Credentials credentials;
  credentials.user = request.Find(attribute::kUserName);
  if (credentials.user && (credentials.user->empty() || HasNul(*credentials.user)))
    return *problem = "User-Name empty or with a NUL", std::nullopt;
  const std::optional<std::string_view> hidden = request.Find(attribute::kUserPassword);
  credentials.chap = request.Find(attribute::kChapPassword);
  if (hidden && credentials.chap) return *problem = "both User-Password and CHAP-Password", std::nullopt;
  if (hidden) {
    if (hidden->size() < 16 || hidden->size() > 128 || hidden->size() % 16 != 0)
      return *problem = "User-Password not 16 to 128 bytes in blocks of 16", std::nullopt;
    credentials.password = RevealUserPassword(*hidden, request.authenticator(), secret);
    if (HasNul(*credentials.password)) return *problem = "User-Password with a NUL", std::nullopt;
  }
  if (credentials.chap && credentials.chap->size() != kChapPasswordValue)
    return *problem = "CHAP-Password not 17 bytes", std::nullopt;
  const std::optional<std::string_view> challenge = request.Find(attribute::kChapChallenge);
  if (challenge && challenge->size() < kMinChapChallenge) return *problem = "CHAP-Challenge too short", std::nullopt;
  credentials.challenge = challenge ? *challenge : request.authenticator();
  credentials.state = request.Find(attribute::kState);
  return credentials;
}

std::string AccessHandler::Drop(DropReason reason, const ParsedPacket* request, const Peer& peer) {
  // The first of each kind is worth a warning; the rest are counted and traced only,
  // so that a flood cannot fill the log.
  const bool first = guards_.drops.Count(reason);
  txtlog(first ? TXTLOG_WARNING : TXTLOG_DEBUG, kTag, "request %d from %s dropped: %s%s", request ? request->identifier() : -1,
         PeerText(peer).c_str(), DropReasonText(reason), first ? " (further ones are counted)" : "");
  return {};
}

// RFC 3579 and the BlastRADIUS mitigations: at most one Message-Authenticator,
// of the right length and matching; required as the settings say.
std::optional<DropReason> AccessHandler::CheckSignature(const ParsedPacket& request, const Peer& peer) {
  const int count = request.Count(attribute::kMessageAuthenticator);
  if (count > 1) return DropReason::kBadMessageAuthenticator;
  if (count == 1) {
    if (request.Find(attribute::kMessageAuthenticator)->size() != kMessageAuthenticatorValue ||
        !MessageAuthenticatorMatches(request, settings_.shared_secret))
      return DropReason::kBadMessageAuthenticator;
    if (settings_.require_message_authenticator == SignatureRule::kAuto) guards_.signed_clients.Remember(peer.address);
    return std::nullopt;
  }
  // RFC 3579 3.2: an EAP-Message without one is discarded, whatever the settings.
  const bool required = request.code() == radius_code::kStatusServer || request.Count(attribute::kEapMessage) > 0 ||
                        settings_.require_message_authenticator == SignatureRule::kAlways ||
                        (settings_.require_message_authenticator == SignatureRule::kAuto &&
                         guards_.signed_clients.Contains(peer.address));
  if (required) return DropReason::kMissingMessageAuthenticator;
  return std::nullopt;
}

std::string AccessHandler::Handle(std::string_view datagram, const Peer& peer) {
  const std::optional<ParsedPacket> request = ParseRadiusPacket(datagram);
  if (!request || !IsServedCode(request->code())) return Drop(DropReason::kMalformed, nullptr, peer);
  if (!guards_.clients.Contains(peer.address)) return Drop(DropReason::kUnknownClient, &*request, peer);
  if (const std::optional<DropReason> unsigned_reason = CheckSignature(*request, peer))
    return Drop(*unsigned_reason, &*request, peer);
  if (request->code() == radius_code::kStatusServer) {  // RFC 5997: alive, and never cached
    RadiusPacket alive;
    alive.code = radius_code::kAccessAccept;
    alive.identifier = request->identifier();
    return Sign(alive, *request);
  }
  const RequestKey key = MakeRequestKey(peer.address, peer.port, request->identifier(), request->authenticator());
  std::string cached;
  switch (guards_.answers.Claim(key, &cached)) {
    case DuplicateCache::Seen::kAnswered:
      return cached;
    case DuplicateCache::Seen::kInProgress:
      return Drop(DropReason::kInProgress, &*request, peer);
    case DuplicateCache::Seen::kNew:
      break;
  }
  const std::optional<std::string> answer = AnswerAccessRequest(*request, peer, key, datagram);
  if (!answer) return {};  // the deadline or a second run answered it, and stored that answer
  guards_.answers.Complete(key, *answer);
  return *answer;
}

std::optional<std::string> AccessHandler::AnswerAccessRequest(const ParsedPacket& request, const Peer& peer,
                                                              const RequestKey& key, std::string_view datagram) {
  const char* problem = "";
  const std::optional<Credentials> credentials = DecodeCredentials(request, settings_.shared_secret, &problem);
  if (!credentials) {
    txtlog(TXTLOG_DEBUG, kTag, "request %d from %s: %s", request.identifier(), PeerText(peer).c_str(), problem);
    return Drop(DropReason::kBadAttribute, &request, peer);
  }
  // RFC 2869 5.13, RFC 3579: EAP is not served here, so a request that brings it
  // is refused whatever else it holds, its password included.
  if (request.Count(attribute::kEapMessage) > 0) return Finish(request, peer, Refusal(request, "EAP is not served"));
  if (watch_ == nullptr) return Finish(request, peer, DecideCleanly(request, *credentials, peer));
  // So many workers are held in the database that another lookup could leave
  // nobody to read the socket: the database counts as unavailable meanwhile.
  if (watch_->Saturated()) return Finish(request, peer, Refusal(request, reject_reason::kDatabaseUnavailable));
  const auto ticket = std::make_shared<Ticket>(datagram, peer, key);
  const Verdict verdict = DecideWatched(ticket, request, *credentials);
  if (!ticket->Take()) return std::nullopt;
  return Finish(request, peer, verdict);
}

AccessHandler::Verdict AccessHandler::Refusal(const ParsedPacket& request, const char* reason) {
  Verdict verdict;
  verdict.response.identifier = request.identifier();
  verdict.response.code = radius_code::kAccessReject;
  verdict.reason = reason;
  return verdict;
}

std::string AccessHandler::Rerun(const std::shared_ptr<Ticket>& ticket) {
  const std::optional<ParsedPacket> request = ParseRadiusPacket(ticket->datagram);
  const char* problem = "";
  const std::optional<Credentials> credentials =
      request ? DecodeCredentials(*request, settings_.shared_secret, &problem) : std::nullopt;
  // The answer to a challenge spends its State: a second run could only fail it.
  if (!credentials || credentials->state || ticket->Answered()) return {};
  const Verdict verdict = DecideWatched(ticket, *request, *credentials);
  if (verdict.database_failed || !ticket->Take()) return {};
  std::string answer = Finish(*request, ticket->peer, verdict);
  guards_.answers.Complete(ticket->key, answer);
  return answer;
}

// A wrong password counts toward a lockout only from a sender that proves it
// knows the secret: a request signed with it (the signature was checked before).
// An unsigned one proves nothing, even from a listed address, which UDP lets
// anyone forge: a CHAP response or a PAP password that the secret never touched
// would let a stranger lock out every user.
bool AccessHandler::ProvesSecret(const ParsedPacket& request) const {
  return request.Count(attribute::kMessageAuthenticator) == 1;
}

std::string AccessHandler::Finish(const ParsedPacket& request, const Peer& peer, const Verdict& verdict) {
  if (verdict.wrong_password && ProvesSecret(request))
    CountWrongAnswer(std::string(*request.Find(attribute::kUserName)), WrongAnswer::kPassword, AddressText(peer));
  return LogAndSign(settings_, guards_, request, peer, verdict.response, verdict.reason);
}

AccessHandler::Verdict AccessHandler::DecideWatched(const std::shared_ptr<Ticket>& ticket, const ParsedPacket& request,
                                                    const Credentials& credentials) {
  watch_->Begin(ticket);
  deciding_ = ticket.get();
  const Verdict verdict = DecideCleanly(request, credentials, ticket->peer);
  deciding_ = nullptr;
  watch_->End();
  return verdict;
}

AccessHandler::Verdict AccessHandler::DecideCleanly(const ParsedPacket& request, const Credentials& credentials,
                                                    const Peer& peer) {
  Verdict verdict = Decide(request, credentials, peer);
  if (extensions_.end_request != nullptr) extensions_.end_request(handle_);
  return verdict;
}

AccessHandler::Verdict AccessHandler::Decide(const ParsedPacket& request, const Credentials& credentials,
                                             const Peer& peer) {
  Verdict verdict;
  verdict.response.identifier = request.identifier();
  verdict.response.code = DecideCode(credentials, AddressText(peer), &verdict);
  if (verdict.response.code == radius_code::kAccessAccept) {
    AddReplyValues(std::string(*credentials.user), &verdict);
    // An accept without the class or address the database holds for the user
    // could give the wrong rights: no database to ask is a reject.
    if (verdict.database_failed) {
      verdict.response.code = radius_code::kAccessReject;
      verdict.response.attributes.clear();
    }
  } else if (verdict.response.code != radius_code::kAccessChallenge) {
    verdict.response.code = radius_code::kAccessReject;
  }
  return verdict;
}

// Accept, Reject or Challenge; a request that brings a State answers a challenge.
// A user locked out after wrong answers is rejected before anything is checked.
uint8_t AccessHandler::DecideCode(const Credentials& credentials, const std::string& client, Verdict* verdict) {
  if (!credentials.user) return radius_code::kAccessReject;
  const std::string user(*credentials.user);
  if (guards_.wrong_answers.LockedOut(user)) return verdict->reason = kLockedOut, radius_code::kAccessReject;
  if (settings_.enable_challenge && credentials.state)
    return AnswerChallenge(credentials, client, &verdict->reason) ? radius_code::kAccessAccept
                                                                   : radius_code::kAccessReject;
  if (!Authenticate(credentials, verdict)) {
    // The module's own text for a mismatch, where it tells no outcome. An empty
    // password is refused without asking the database, so it says nothing of the
    // name and is not counted: made-up names take no room.
    const bool asked = !(credentials.password && credentials.password->empty());
    verdict->wrong_password =
        asked && (verdict->reason == reject_reason::kWrongPassword || verdict->reason == "password dismatch");
    return radius_code::kAccessReject;
  }
  guards_.wrong_answers.Clear(user, WrongAnswer::kPassword);
  if (settings_.enable_challenge) return ChallengeOrAccept(user, client, verdict);
  return radius_code::kAccessAccept;
}

void AccessHandler::CountWrongAnswer(const std::string& user, WrongAnswer kind, const std::string& client) {
  if (!guards_.wrong_answers.Count(user, kind)) return;
  const WrongAnswers::Limits& limits = guards_.wrong_answers.limits();
  const bool code = kind == WrongAnswer::kCode;
  txtlog(TXTLOG_WARNING, kTag, "%s locked out for %lld s after %d wrong %s within %lld s, the last from %s",
         user.c_str(), static_cast<long long>(limits.lockout.count()), code ? limits.codes : limits.passwords,
         code ? "challenge codes" : "passwords", static_cast<long long>(limits.window.count()), client.c_str());
}

std::string AccessHandler::FailureReason(Verdict* verdict, bool value_found_means_wrong_password) {
  if (extensions_.outcome == nullptr) return module_.get_error();
  switch (extensions_.outcome()) {
    case MOD_OUTCOME_VALUE:
      return value_found_means_wrong_password ? reject_reason::kWrongPassword : module_.get_error();
    case MOD_OUTCOME_NO_ROW:
      return reject_reason::kUnknownUser;
    case MOD_OUTCOME_FAILED:
      return reject_reason::kDatabaseError;
    case MOD_OUTCOME_UNAVAILABLE:
      verdict->database_failed = true;
      return reject_reason::kDatabaseUnavailable;
    case MOD_OUTCOME_DEADLINE:
      verdict->database_failed = true;
      return reject_reason::kDeadlineMissed;
    default:
      return module_.get_error();
  }
}

bool AccessHandler::Lookup(mod_lookup lookup, const char* column, const std::string& user, std::string* value,
                           Verdict* verdict) {
  // Answered meanwhile (its deadline passed): the database is not asked any more.
  if (deciding_ != nullptr && deciding_->Answered()) {
    verdict->database_failed = true;
    verdict->reason = reject_reason::kDeadlineMissed;
    return false;
  }
  char buffer[kValueBuffer] = {};
  const int length = lookup(handle_, user.c_str(), buffer, kValueBuffer);
  if (length < 0) {
    verdict->reason = FailureReason(verdict, false);
    return false;
  }
  // A longer value (a prompt spread over several attributes) is asked for again
  // whole, up to a bound that keeps any answer within one packet; past it, or
  // changed meanwhile, it is not sent at all rather than cut.
  std::string whole;
  const char* text = buffer;
  if (length >= kValueBuffer) {
    whole.assign(static_cast<size_t>(length) + 1, '\0');
    if (length >= kLongValueBuffer ||
        lookup(handle_, user.c_str(), whole.data(), static_cast<int>(whole.size())) != length)
      return RefuseValue(column, user, std::to_string(length) + " bytes, more than can be sent", verdict);
    text = whole.c_str();
  }
  // The module hands over texts: a NUL within would cut the value short.
  if (std::strlen(text) != static_cast<size_t>(length)) return RefuseValue(column, user, "a NUL", verdict);
  return value->assign(text, static_cast<size_t>(length)), true;
}

bool AccessHandler::RefuseValue(const char* column, const std::string& user, const std::string& why,
                                Verdict* verdict) {
  txtlog(TXTLOG_ERR, kTag, "value refused - column QueryPassSQL/%s of user '%s' holds %s", column, user.c_str(),
         why.c_str());
  verdict->reason = "a value that cannot be sent whole";
  return false;
}

// An empty password never logs anyone in, whatever the database holds.
bool AccessHandler::Authenticate(const Credentials& credentials, Verdict* verdict) {
  const std::string user(*credentials.user);
  std::string* reason = &verdict->reason;
  if (settings_.auth_method == AuthMethod::kPap) {
    if (!credentials.password) return *reason = "no User-Password for pap", false;
    if (credentials.password->empty()) return *reason = reject_reason::kWrongPassword, false;
    if (module_.auth(handle_, user.c_str(), credentials.password->c_str()) == 0) return true;
    return *reason = FailureReason(verdict, true), false;
  }
  if (!credentials.chap) return *reason = "no CHAP-Password for chap", false;
  std::string stored;
  if (!Lookup(module_.get_pass, settings::query::kPassField, user, &stored, verdict)) return false;
  if (stored.empty()) return *reason = "no password stored", false;
  if (ChapResponseMatches(*credentials.chap, credentials.challenge, stored)) return true;
  return *reason = reject_reason::kWrongPassword, false;
}

// The values an Access-Accept may carry, each when the settings switch it on: a
// text sent as it is, or an address sent as four bytes. A value that does not
// fit one attribute whole is not sent, as when its lookup fails.
struct AccessHandler::ReplyValue {
  bool DaemonSettings::*enabled;
  mod_lookup mod_desc::*lookup;
  const char* column;
  uint8_t type;
  bool address;
};

constexpr AccessHandler::ReplyValue AccessHandler::kReplyValues[] = {
    {&DaemonSettings::enable_class, &mod_desc::get_class, settings::query::kClassField, attribute::kClass, false},
    {&DaemonSettings::enable_ip_address, &mod_desc::get_ipaddr, settings::query::kIPAddrField,
     attribute::kFramedIPAddress, true},
    {&DaemonSettings::enable_ip_address, &mod_desc::get_ipmask, settings::query::kIPMaskField,
     attribute::kFramedIPNetmask, true},
    {&DaemonSettings::enable_mobile, &mod_desc::get_mobile, settings::query::kMobileField, attribute::kCallbackNumber,
     false},
};

void AccessHandler::AddReplyValues(const std::string& user, Verdict* verdict) {
  for (const ReplyValue& reply : kReplyValues) {
    std::string value;
    if (!(settings_.*reply.enabled) || !Lookup(module_.*reply.lookup, reply.column, user, &value, verdict)) continue;
    if (reply.address) {
      AddAddress(reply.type, value, &verdict->response);
    } else if (value.size() > kMaxAttributeValue) {
      RefuseValue(reply.column, user, std::to_string(value.size()) + " bytes, more than one attribute holds", verdict);
    } else if (!value.empty()) {
      verdict->response.attributes.push_back({reply.type, value});
    }
  }
}

std::string AccessHandler::Sign(const RadiusPacket& response, const ParsedPacket& request) const {
  std::string unused_reason;
  return SignedAnswer(WithProxyStates(request, response, &unused_reason), request, settings_.shared_secret);
}

}  // namespace tolmara::daemon
