// radclient, the RADIUS client of the network's side, run once per request
// against a daemon on loopback.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/test_support.h"

namespace tolmara::daemon {

// What radclient -x printed for one request with ATTRIBUTES (its own syntax),
// written to REQUEST_FILE first; one try, 2 s to answer; HOST "::1" asks over IPv6.
inline std::string Radclient(const std::string& request_file, int port, const std::string& attributes,
                             const std::string& secret = "testing123", const std::string& host = "127.0.0.1") {
  if (std::system("command -v radclient >/dev/null") != 0) return "radclient missing";
  tolmara::testing::WriteFile(request_file, attributes + "\n");
  const std::string command = "radclient -x -r 1 -t 2 -f '" + request_file + "' " + (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" + std::to_string(port) +
                              " auth " + secret + " 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  char line[512];
  while (pipe && std::fgets(line, sizeof line, pipe)) output += line;
  if (pipe) ::pclose(pipe);
  return output;
}

// The part of radclient's output that shows the answer ("Received ..." onwards).
inline std::string Received(const std::string& output) {
  const size_t at = output.find("Received ");
  return at == std::string::npos ? std::string() : output.substr(at);
}

// The values radclient printed for attribute NAME in the answer, as it printed them
// (strings without their quotes, octets as 0x...).
inline std::vector<std::string> ReceivedValues(const std::string& output, const std::string& name) {
  std::vector<std::string> values;
  const std::string answer = Received(output), marker = "\t" + name + " = ";
  for (size_t at = answer.find(marker); at != std::string::npos; at = answer.find(marker, at + 1)) {
    std::string value = answer.substr(at + marker.size(), answer.find('\n', at) - at - marker.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    values.push_back(value);
  }
  return values;
}

}  // namespace tolmara::daemon
