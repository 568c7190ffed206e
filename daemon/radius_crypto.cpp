/*
 * Every routine here reduces to MD5 over pieces laid end to end, each piece fed in turn to one
 * runtime MD5 context without joining them first. The password pair chains one MD5 pad per 16-byte
 * block. Signing and checking both take the HMAC with the Message-Authenticator value zeroed, and
 * every match goes through ConstantTimeEqual.
 */
#include "daemon/radius_crypto.h"

#include <cstring>

#include "runtime/vantrel.h"

namespace tolmara::daemon {
namespace {

constexpr size_t kBlock = 16;
constexpr size_t kHmacBlock = 64;
constexpr char kZeroBlock[kBlock] = {};

void Update(MD5Context* context, std::string_view piece) {
  MD5_update(context, piece.data(), static_cast<unsigned>(piece.size()));
}

Digest Final(MD5Context* context) {
  Digest digest;
  MD5_final(context, digest.data());
  return digest;
}

}  // namespace

Digest Md5(std::initializer_list<std::string_view> pieces) {
  MD5Context context;
  MD5_init(&context);
  for (std::string_view piece : pieces) Update(&context, piece);
  return Final(&context);
}

Digest HmacMd5(std::string_view key, std::initializer_list<std::string_view> pieces) {
  Digest hashed_key;
  // Keys over the 64-byte block are replaced by their 16-byte MD5; hashed_key is declared outside
  // the if so that the view in key stays valid.
  if (key.size() > kHmacBlock) {
    hashed_key = Md5({key});
    key = View(hashed_key);
  }
  char inner_pad[kHmacBlock], outer_pad[kHmacBlock];
  for (size_t n = 0; n < kHmacBlock; ++n) {
    const char byte = n < key.size() ? key[n] : '\0';
    inner_pad[n] = static_cast<char>(byte ^ 0x36);
    outer_pad[n] = static_cast<char>(byte ^ 0x5c);
  }
  MD5Context context;
  MD5_init(&context);
  Update(&context, {inner_pad, kHmacBlock});
  for (std::string_view piece : pieces) Update(&context, piece);
  const Digest inner = Final(&context);
  return Md5({{outer_pad, kHmacBlock}, View(inner)});
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  volatile uint8_t difference = 0;
  // Differences are ORed together instead of returning at the first mismatch, so the loop always
  // runs over every byte.
  for (size_t n = 0; n < a.size(); ++n) difference = difference | static_cast<uint8_t>(a[n] ^ b[n]);
  return difference == 0;
}

std::string RevealUserPassword(std::string_view hidden, std::string_view request_authenticator,
                               std::string_view secret) {
  std::string password(hidden.size(), '\0');
  std::string_view previous = request_authenticator;
  // Each block is XORed with MD5(secret, previous), where previous is the request authenticator
  // first and then the received hidden block before it; a short last block is still revealed.
  for (size_t at = 0; at < hidden.size(); at += kBlock) {
    const Digest pad = Md5({secret, previous});
    const std::string_view chunk = hidden.substr(at, kBlock);
    for (size_t n = 0; n < chunk.size(); ++n) password[at + n] = static_cast<char>(chunk[n] ^ pad[n]);
    previous = chunk;
  }
  while (!password.empty() && password.back() == '\0') password.pop_back();
  return password;
}

std::string HideUserPassword(std::string_view password, std::string_view request_authenticator,
                             std::string_view secret) {
  std::string hidden(password);
  // Rounded up to whole 16-byte blocks, at least one: 0 bytes gives 16, 16 gives 16, 17 gives 32.
  hidden.resize(password.empty() ? kBlock : (password.size() + kBlock - 1) / kBlock * kBlock, '\0');
  std::string_view previous = request_authenticator;
  for (size_t at = 0; at < hidden.size(); at += kBlock) {
    const Digest pad = Md5({secret, previous});
    for (size_t n = 0; n < kBlock; ++n) hidden[at + n] = static_cast<char>(hidden[at + n] ^ pad[n]);
    previous = std::string_view(hidden).substr(at, kBlock);
  }
  return hidden;
}

bool ChapResponseMatches(std::string_view chap_password, std::string_view challenge, std::string_view password) {
  // One identifier byte plus a 16-byte MD5 response, 17 bytes in all; any other length fails.
  if (chap_password.size() != 1 + kBlock) return false;
  return ConstantTimeEqual(View(Md5({chap_password.substr(0, 1), password, challenge})), chap_password.substr(1));
}

bool MessageAuthenticatorMatches(const ParsedPacket& packet, std::string_view secret) {
  const size_t offset = packet.ValueOffset(attribute::kMessageAuthenticator);
  const std::string_view bytes = packet.bytes();
  // 0 means no Message-Authenticator; the bound keeps the 16 bytes compared inside the packet.
  if (offset == 0 || offset + kBlock > bytes.size()) return false;
  // The packet with its 16 value bytes replaced by zeros, the form the sender signed.
  const Digest expected = HmacMd5(
      secret, {bytes.substr(0, offset), {kZeroBlock, kBlock}, bytes.substr(offset + kBlock)});
  return ConstantTimeEqual(View(expected), bytes.substr(offset, kBlock));
}

std::string SignResponse(const RadiusPacket& response, std::string_view request_authenticator,
                         std::string_view secret) {
  constexpr size_t kSignatureAt = kHeaderSize + 2;
  std::string bytes;
  bytes.reserve(SignedSize(response));  // exactly: the answer may be kept in the duplicate cache
  // Length octets start at zero; every AppendAttribute call rewrites them to the current size.
  bytes.append(kHeaderSize, '\0');
  bytes[0] = static_cast<char>(response.code);
  bytes[1] = static_cast<char>(response.identifier);
  bytes.replace(4, kBlock, request_authenticator.substr(0, kBlock));
  AppendAttribute(&bytes, attribute::kMessageAuthenticator, {kZeroBlock, kBlock});
  for (const RadiusAttribute& attribute : response.attributes) {
    // The first attribute that would take the packet past 4096 bytes ends the list, and every
    // later one is dropped with it.
    if (bytes.size() + 2 + attribute.value.size() > kMaxPacketSize) break;  // never more than RADIUS allows
    AppendAttribute(&bytes, attribute.type, attribute.value);
  }
  // The HMAC is taken while the authenticator field holds the request's authenticator; the
  // response authenticator is then MD5 of the finished bytes, signature included, followed by the
  // secret.
  bytes.replace(kSignatureAt, kBlock, View(HmacMd5(secret, {bytes})));
  bytes.replace(4, kBlock, View(Md5({bytes, secret})));
  return bytes;
}

}  // namespace tolmara::daemon
