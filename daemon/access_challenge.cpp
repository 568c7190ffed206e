// The challenge as second step: after a right password, a user with a challenge
// password gets Access-Challenge with a prompt and a State, and is accepted only
// when a later request brings that State with the challenge password.
#include <algorithm>

#include "common/settings_keys.h"
#include "daemon/access_handler.h"
#include "daemon/utf8_text.h"

namespace tolmara::daemon {
namespace {


// Spreads TEXT over as many Reply-Message attributes as it needs, cutting
// between characters where the text is UTF-8 so that each piece stays readable.
void AddReplyMessages(const std::string& text, RadiusPacket* packet) {
  for (size_t at = 0; at < text.size();) {
    const size_t cut = CharacterBoundaryAtOrBefore(text, at + kMaxAttributeValue);
    packet->attributes.push_back({attribute::kReplyMessage, text.substr(at, cut - at)});
    at = cut;
  }
}

}  // namespace

uint8_t AccessHandler::ChallengeOrAccept(const std::string& user, const std::string& client, Verdict* verdict) {
  std::string answer;
  // Without the lookup nobody can tell whether a second factor guards the user.
  if (!Lookup(module_.get_challenge, settings::query::kChallengeField, user, &answer, verdict))
    return radius_code::kAccessReject;
  if (answer.empty()) return radius_code::kAccessAccept;
  if (answer.size() > ChallengeStore::kMaxAnswerSize)
    return verdict->reason = "challenge password longer than a User-Password can carry", radius_code::kAccessReject;
  std::string prompt;
  // A prompt that cannot be sent whole is not sent: GlobalReply stands in, as for a failed lookup.
  if (!Lookup(module_.get_reply, settings::query::kReplyField, user, &prompt, verdict) || prompt.empty())
    prompt = settings_.global_reply;
  const std::string state = challenges_.Open(user, client, answer);
  if (state.empty()) return verdict->reason = "no random State could be made", radius_code::kAccessReject;
  AddReplyMessages(prompt, &verdict->response);
  verdict->response.attributes.push_back({attribute::kState, state});
  return radius_code::kAccessChallenge;
}

bool AccessHandler::AnswerChallenge(const Credentials& credentials, const std::string& client, std::string* reason) {
  const ChallengeVerdict verdict = challenges_.Answer(std::string(*credentials.state), std::string(*credentials.user),
                                                      client, credentials.password.value_or(std::string()));
  const std::string user(*credentials.user);
  if (verdict == ChallengeVerdict::kAnswered) {
    guards_.wrong_answers.Clear(user, WrongAnswer::kCode);
    return true;
  }
  if (verdict == ChallengeVerdict::kWrongResponse) CountWrongAnswer(user, WrongAnswer::kCode, client);
  return *reason = ChallengeRejectReason(verdict), false;
}

}  // namespace tolmara::daemon
