#include "raw_radius_client.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "daemon/radius_crypto.h"

namespace tolmara::daemon {

RawRadiusClient::RawRadiusClient(int port, std::string secret)
    : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), secret_(std::move(secret)) {
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  server.sin_port = htons(static_cast<uint16_t>(port));
  ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server);
}

RawRadiusClient::~RawRadiusClient() { ::close(fd_); }

uint8_t RawRadiusClient::SendPap(const std::string& user, const std::string& password) {
  static thread_local std::mt19937 random{std::random_device{}()};
  RadiusPacket request;
  request.code = radius_code::kAccessRequest;
  request.identifier = next_identifier_++;
  for (uint8_t& byte : request.authenticator) byte = static_cast<uint8_t>(random());
  request.attributes = {{attribute::kMessageAuthenticator, std::string(16, '\0')},
                        {attribute::kUserName, user},
                        {attribute::kUserPassword, HideUserPassword(password, request.authenticator, secret_)}};
  std::string datagram = SerialiseRadiusPacket(request);
  datagram.replace(kHeaderSize + 2, 16, HmacMd5(secret_, datagram));
  pending_[request.identifier] = request.authenticator;
  ::send(fd_, datagram.data(), datagram.size(), 0);
  return request.identifier;
}

std::optional<RawRadiusClient::Answer> RawRadiusClient::Receive(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{fd_, POLLIN, 0};
    if (left.count() < 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char bytes[4096];
    const ssize_t got = ::recv(fd_, bytes, sizeof bytes, 0);
    if (got <= 0) continue;
    std::string datagram(bytes, static_cast<size_t>(got));
    std::optional<RadiusPacket> packet = ParseRadiusPacket(datagram);
    const auto request = packet ? pending_.find(packet->identifier) : pending_.end();
    if (request == pending_.end()) {
      ++garbled_;
      continue;
    }
    std::string signed_part = datagram;
    signed_part.replace(4, 16, reinterpret_cast<const char*>(request->second.data()), 16);
    if (Md5(signed_part + secret_) != datagram.substr(4, 16)) {
      ++garbled_;
      continue;
    }
    pending_.erase(request);
    return Answer{packet->code, packet->identifier, std::move(*packet)};
  }
}

}  // namespace tolmara::daemon
