// Any datagram through the packet parser and the access handler, on a stand-in
// module that knows alice (password "alice-secret", which is also every value
// she has, a challenge password included) and carol (no password).
// An answer is always a well-formed packet that starts with a valid signature
// and carries the request's Proxy-States.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "daemon/access_handler.h"
#include "daemon/radius_crypto.h"
#include "runtime/vantrel.h"

namespace {

using namespace tolmara::daemon;
using tolmara::AddressRange;
using tolmara::IpAddress;

constexpr char kSecret[] = "testing123";

int StubLookup(mod_handle, const char* user, char* buffer, int size) {
  const char* value = std::strcmp(user, "alice") == 0 ? "alice-secret" : std::strcmp(user, "carol") == 0 ? "" : nullptr;
  if (value == nullptr) return -1;
  std::strncpy(buffer, value, size - 1);
  return static_cast<int>(std::strlen(value));
}
int StubAddress(mod_handle, const char*, char* buffer, int size) {
  std::strncpy(buffer, "10.1.2.3", size - 1);
  return 8;
}
int StubAuth(mod_handle handle, const char* user, const char* password) {
  char stored[256] = {};
  return StubLookup(handle, user, stored, sizeof stored) >= 0 && std::strcmp(stored, password) == 0 ? 0 : -1;
}
const char* StubError() { return "stub"; }

const mod_desc kStubModule = {"stub", nullptr, StubLookup, StubAuth, StubLookup, StubLookup, StubLookup,
                              StubLookup, StubAddress, StubAddress, nullptr, StubError};

DaemonSettings MakeSettings(uint8_t choice) {
  DaemonSettings settings;
  settings.port = 1812;
  settings.shared_secret = kSecret;
  settings.auth_method = choice & 1 ? AuthMethod::kChap : AuthMethod::kPap;
  settings.enable_class = settings.enable_ip_address = settings.enable_mobile = (choice & 2) != 0;
  settings.enable_challenge = (choice & 128) != 0;
  settings.global_reply = "Enter the code";
  settings.require_message_authenticator =
      choice & 4 ? SignatureRule::kAuto : (choice & 8 ? SignatureRule::kAlways : SignatureRule::kNever);
  if (choice & 16) settings.clients = ClientList::Only({*AddressRange::Parse("127.0.0.0/8")});
  return settings;
}

}  // namespace

// Byte 0 picks the settings and the source; the rest is the datagram. Half the
// inputs get a correct Message-Authenticator patched in, so the steps after the
// signature are reached too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int quiet = txtlog_level(0);
  (void)quiet;
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  std::string datagram(reinterpret_cast<const char*>(data + 1), size - 1);
  const DaemonSettings settings = MakeSettings(choice);
  RequestGuards guards(settings.clients);
  ChallengeStore challenges;
  AccessHandler handler(settings, kStubModule, nullptr, guards, challenges);
  const Peer peer{IpAddress::FromV4(choice & 32 ? 0x7F000001u : 0x0A000001u), 40000};

  if (choice & 64) {
    if (const std::optional<ParsedPacket> parsed = ParseRadiusPacket(datagram)) {
      if (const size_t offset = parsed->ValueOffset(attribute::kMessageAuthenticator);
          offset != 0 && offset + 16 <= parsed->bytes().size()) {
        std::memset(datagram.data() + offset, 0, 16);
        const std::string packet = datagram.substr(0, parsed->bytes().size());
        const Digest mac = HmacMd5(kSecret, {packet});
        std::memcpy(datagram.data() + offset, mac.data(), 16);
      }
    }
  }
  for (int round = 0; round < 2; ++round) {  // the second is a retransmission
    const std::string answer = handler.Handle(datagram, peer);
    if (answer.empty()) continue;
    const std::optional<ParsedPacket> parsed = ParseRadiusPacket(answer);
    if (!parsed || parsed->bytes().size() != answer.size()) std::abort();
    if (parsed->ValueOffset(attribute::kMessageAuthenticator) != kHeaderSize + 2) std::abort();
    if (parsed->identifier() != static_cast<uint8_t>(datagram[1])) std::abort();
    if (parsed->FindAll(attribute::kProxyState) != ParseRadiusPacket(datagram)->FindAll(attribute::kProxyState))
      std::abort();
  }
  return 0;
}
