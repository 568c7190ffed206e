// Answers RADIUS requests in separate steps, each of which may drop the request:
// well formed, from a known client, signed as the settings require, a
// retransmission answered from the cache, attributes decoded and checked; then
// the decision with the module (PAP through auth, CHAP through get_pass, the
// challenge as second step when switched on, the reply values the settings
// switch on), encoded and signed. The decision runs under a deadline that a
// LookupWatch keeps.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "authmod/mod_desc.h"
#include "daemon/challenge_store.h"
#include "daemon/daemon_settings.h"
#include "daemon/lookup_watch.h"
#include "daemon/module_host.h"
#include "daemon/peer.h"
#include "daemon/radius_packet.h"
#include "daemon/request_guards.h"
#include "daemon/wrong_answers.h"

namespace tolmara::daemon {

// The checked contents of an Access-Request.
struct Credentials {
  std::optional<std::string_view> user;      // absent: rejected, not dropped
  std::optional<std::string> password;       // PAP, clear text
  std::optional<std::string_view> chap;      // CHAP-Password: identifier and response
  std::string_view challenge;                // CHAP-Challenge, or the request authenticator
  std::optional<std::string_view> state;     // the State of an Access-Challenge being answered
};

// The reasons a log line gives for an Access-Reject that the database decided.
namespace reject_reason {
inline constexpr char kUnknownUser[] = "unknown user";
inline constexpr char kWrongPassword[] = "wrong password";
inline constexpr char kDatabaseUnavailable[] = "database unavailable";
inline constexpr char kDeadlineMissed[] = "deadline missed";
inline constexpr char kDatabaseError[] = "database error";
}  // namespace reject_reason

// One handler per thread that answers requests, each with its own module
// instance; GUARDS and CHALLENGES are shared by all of them. Without a WATCH the
// decision has no deadline; EXTENSIONS are the module's optional exports.
class AccessHandler {
 public:
  AccessHandler(const DaemonSettings& settings, const mod_desc& module, mod_handle handle, RequestGuards& guards,
                ChallengeStore& challenges, LookupWatch* watch = nullptr, ModuleExtensions extensions = {})
      : settings_(settings), module_(module), handle_(handle), guards_(guards), challenges_(challenges),
        watch_(watch), extensions_(extensions) {}
  // The response datagram, or empty when the request is to be dropped unanswered
  // or has been answered by someone else.
  std::string Handle(std::string_view datagram, const Peer& peer);
  // Decides the request of TICKET once more, on this handler's instance, while
  // its first run is held in the database. The answer when it rests on the
  // database's answers and nobody gave one first; else empty.
  std::string Rerun(const std::shared_ptr<Ticket>& ticket);

 private:
  struct Verdict {
    RadiusPacket response;
    std::string reason = "no User-Name";  // for a reject
    bool database_failed = false;         // a lookup found no database to answer it
    bool wrong_password = false;          // counted by the one run that answers, not by each
  };

  // An Access-Reject decided without the module.
  static Verdict Refusal(const ParsedPacket& request, const char* reason);
  std::string Drop(DropReason reason, const ParsedPacket* request, const Peer& peer);
  std::optional<DropReason> CheckSignature(const ParsedPacket& request, const Peer& peer);
  std::optional<std::string> AnswerAccessRequest(const ParsedPacket& request, const Peer& peer,
                                                 const RequestKey& key, std::string_view datagram);
  // The decision with the module, and the module told that the request's lookups are over.
  Verdict Decide(const ParsedPacket& request, const Credentials& credentials, const Peer& peer);
  Verdict DecideCleanly(const ParsedPacket& request, const Credentials& credentials, const Peer& peer);
  // The same under the deadline of TICKET, which the watch keeps meanwhile.
  Verdict DecideWatched(const std::shared_ptr<Ticket>& ticket, const ParsedPacket& request,
                        const Credentials& credentials);
  uint8_t DecideCode(const Credentials& credentials, const std::string& client, Verdict* verdict);
  bool Authenticate(const Credentials& credentials, Verdict* verdict);
  // Counts a wrong answer of USER from CLIENT; the one that locks the user out is logged.
  void CountWrongAnswer(const std::string& user, WrongAnswer kind, const std::string& client);
  // The challenge step (access_challenge.cpp).
  uint8_t ChallengeOrAccept(const std::string& user, const std::string& client, Verdict* verdict);
  bool AnswerChallenge(const Credentials& credentials, const std::string& client, std::string* reason);
  void AddReplyValues(const std::string& user, Verdict* verdict);
  // The value of LOOKUP for USER, whole, or false (*VERDICT says why); COLUMN is
  // its setting in QueryPassSQL, which names it in a log line.
  bool Lookup(mod_lookup lookup, const char* column, const std::string& user, std::string* value, Verdict* verdict);
  // A value the database holds that cannot be sent whole: logged, and treated as a failed lookup.
  bool RefuseValue(const char* column, const std::string& user, const std::string& why, Verdict* verdict);
  struct ReplyValue;
  static const ReplyValue kReplyValues[];
  // Why the module's last call failed, in the words of the reject line.
  std::string FailureReason(Verdict* verdict, bool value_found_means_wrong_password);
  std::string Finish(const ParsedPacket& request, const Peer& peer, const Verdict& verdict);
  bool ProvesSecret(const ParsedPacket& request) const;
  std::string Sign(const RadiusPacket& response, const ParsedPacket& request) const;

  const DaemonSettings& settings_;
  const mod_desc& module_;
  const mod_handle handle_;
  RequestGuards& guards_;
  ChallengeStore& challenges_;
  LookupWatch* const watch_;
  const Ticket* deciding_ = nullptr;  // the request being decided, while a watch keeps its deadline
  const ModuleExtensions extensions_;  // without outcome, the module's own error text is the reason
};

// The text of a peer's address (dotted for IPv4), as the challenges know their clients.
std::string AddressText(const Peer& peer);

// " from 192.0.2.1", with NAS-Identifier, NAS-IP-Address and Calling-Station-Id
// when the request carries them: where a request comes from, for its log line.
std::string RequestOrigin(const ParsedPacket& request, const Peer& peer);

// The signed Access-Reject for the request DATAGRAM from PEER whose lookups did
// not end in time, its log line written.
std::string DeadlineReject(const DaemonSettings& settings, RequestGuards& guards, std::string_view datagram,
                           const Peer& peer);

// The request's user name and password or CHAP response, or nothing when an
// attribute breaks the rules (*PROBLEM says which).
std::optional<Credentials> DecodeCredentials(const ParsedPacket& request, std::string_view secret,
                                             const char** problem);

}  // namespace tolmara::daemon
