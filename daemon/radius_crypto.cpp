#include "daemon/radius_crypto.h"

#include <cstring>

#include "runtime/vantrel.h"

namespace tolmara::daemon {
namespace {

constexpr size_t kBlock = 16;

std::string AsString(const Authenticator& authenticator) {
  return std::string(reinterpret_cast<const char*>(authenticator.data()), authenticator.size());
}

// Byte offset of the Message-Authenticator value in a serialised packet, or 0.
size_t MessageAuthenticatorOffset(const std::string& packet) {
  const size_t length = packet.size() >= kHeaderSize
                            ? (static_cast<size_t>(static_cast<uint8_t>(packet[2])) << 8 | static_cast<uint8_t>(packet[3]))
                            : 0;
  for (size_t at = kHeaderSize; at + 2 <= length && at + 2 <= packet.size();) {
    const uint8_t type = static_cast<uint8_t>(packet[at]);
    const uint8_t size = static_cast<uint8_t>(packet[at + 1]);
    if (size < 2) return 0;
    if (type == attribute::kMessageAuthenticator && size == 18) return at + 2;
    at += size;
  }
  return 0;
}

}  // namespace

std::string Md5(const std::string& data) {
  unsigned char digest[16];
  MD5_Bytes(data.data(), static_cast<unsigned>(data.size()), digest);
  return std::string(reinterpret_cast<char*>(digest), 16);
}

std::string HmacMd5(const std::string& key, const std::string& data) {
  std::string block_key = key.size() > 64 ? Md5(key) : key;
  block_key.resize(64, '\0');
  std::string inner(64, '\0'), outer(64, '\0');
  for (size_t n = 0; n < 64; ++n) {
    inner[n] = static_cast<char>(block_key[n] ^ 0x36);
    outer[n] = static_cast<char>(block_key[n] ^ 0x5c);
  }
  return Md5(outer + Md5(inner + data));
}

std::string RevealUserPassword(const std::string& hidden, const Authenticator& request_authenticator,
                               const std::string& secret) {
  std::string password;
  std::string previous = AsString(request_authenticator);
  for (size_t at = 0; at < hidden.size(); at += kBlock) {
    const std::string pad = Md5(secret + previous);
    const std::string chunk = hidden.substr(at, kBlock);
    for (size_t n = 0; n < chunk.size(); ++n) password += static_cast<char>(chunk[n] ^ pad[n]);
    previous = chunk;
  }
  while (!password.empty() && password.back() == '\0') password.pop_back();
  return password;
}

std::string HideUserPassword(const std::string& password, const Authenticator& request_authenticator,
                             const std::string& secret) {
  std::string padded = password;
  padded.resize(password.empty() ? kBlock : (password.size() + kBlock - 1) / kBlock * kBlock, '\0');
  std::string hidden;
  std::string previous = AsString(request_authenticator);
  for (size_t at = 0; at < padded.size(); at += kBlock) {
    const std::string pad = Md5(secret + previous);
    std::string chunk(kBlock, '\0');
    for (size_t n = 0; n < kBlock; ++n) chunk[n] = static_cast<char>(padded[at + n] ^ pad[n]);
    hidden += chunk;
    previous = chunk;
  }
  return hidden;
}

bool ChapResponseMatches(const std::string& chap_password, const std::string& challenge, const std::string& password) {
  if (chap_password.size() != 17) return false;
  return Md5(chap_password.substr(0, 1) + password + challenge) == chap_password.substr(1);
}

bool MessageAuthenticatorValid(const std::string& datagram, const std::string& secret) {
  const size_t offset = MessageAuthenticatorOffset(datagram);
  if (offset == 0) return true;
  const size_t length = static_cast<size_t>(static_cast<uint8_t>(datagram[2])) << 8 | static_cast<uint8_t>(datagram[3]);
  std::string zeroed = datagram.substr(0, length);
  const std::string received = zeroed.substr(offset, kBlock);
  std::memset(zeroed.data() + offset, 0, kBlock);
  return HmacMd5(secret, zeroed) == received;
}

std::string SignResponse(RadiusPacket response, const Authenticator& request_authenticator, const std::string& secret) {
  response.authenticator = request_authenticator;
  std::string bytes = SerialiseRadiusPacket(response);
  if (const size_t offset = MessageAuthenticatorOffset(bytes); offset != 0) {
    std::memset(bytes.data() + offset, 0, kBlock);
    const std::string mac = HmacMd5(secret, bytes);
    bytes.replace(offset, kBlock, mac);
  }
  const std::string response_authenticator = Md5(bytes + secret);
  bytes.replace(4, kBlock, response_authenticator);
  return bytes;
}

}  // namespace tolmara::daemon
