// The staged daemon answering a real RADIUS client (radclient) on loopback.
#include <gtest/gtest.h>

#include <csignal>

#include "common/tolmara_names.h"
#include "daemon/tests/radclient.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/port_probe.h"
#include "testsupport/test_support.h"

namespace tolmara::daemon {
namespace {

using tolmara::testing::Installation;
using tolmara::testing::Process;
using tolmara::testing::WaitUntil;
using namespace std::chrono_literals;

// Each test gets its own installation holding the daemon, two shared libraries, the settings and
// the user database, set to a free UDP port. Tests change settings through Configure or by
// rewriting the settings file, and only while the daemon is stopped.
class RadiusClientTest : public ::testing::Test {
 protected:
  RadiusClientTest()
      : install_({"tolmarad", "libvantrel.so", "libdrusket.so", "tolmara.ini", "users.db"}),
        port_(tolmara::testing::FreeUdpPort()) {
    // The port is set before any test starts the daemon, and port_ is also the port every Ask
    // sends to.
    install_.UsePort(port_);
  }
  // Stops any server processes still running, including a daemon a test started and never stopped.
  ~RadiusClientTest() override { tolmara::testing::StopServerProcesses(); }

  // Replaces the text FROM with TO in the settings; TO stays in the file for later calls to match.
  void Configure(const std::string& from, const std::string& to) { install_.ReplaceInSettings(from, to); }

  void StartDaemon() {
    daemon_ = std::make_unique<Process>(install_.Path("tolmarad"));
    // Readiness means the port is no longer free, waited for up to 5 s; on timeout the daemon's
    // stderr is printed. A failed ASSERT here returns only from StartDaemon, and the test body
    // carries on.
    ASSERT_TRUE(WaitUntil([&] { return !platform::IsPortFree(port_); }, 5s)) << daemon_->Stderr();
  }

  void StopDaemon() {
    // The daemon must exit with status 0 within 4 s of SIGTERM, so a hang or a crash on shutdown
    // fails the test.
    daemon_->Kill(SIGTERM);
    ASSERT_EQ(daemon_->Wait(4s), 0);
  }

  // What radclient printed for one request with ATTRIBUTES (its own syntax).
  std::string Ask(const std::string& attributes, const std::string& secret = "testing123",
                  const std::string& host = "127.0.0.1") {
    // Every request reuses the same file in the installation, so Ask calls run one after another.
    return Radclient(install_.Path("request"), port_, attributes, secret, host);
  }

  Installation install_;
  int port_;
  // Empty until StartDaemon, and each StartDaemon replaces it.
  std::unique_ptr<Process> daemon_;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(RadiusClientTest, PapAcceptsTheRightPasswordWithTheSwitchedOnReplyValues) {
  // Class and Framed-IP replies are off by default; both are switched on so the Accept must carry
  // them.
  Configure("EnableClass = 0", "EnableClass = 1");
  Configure("EnableIPAddr = 0", "EnableIPAddr = 1");
  StartDaemon();
  const std::string accepted = Ask("User-Name=alice,User-Password=alice-secret");
  EXPECT_TRUE(Has(accepted, "Received Access-Accept")) << accepted;
  EXPECT_TRUE(Has(accepted, "Class = 0x7374616666")) << accepted;  // "staff"
  EXPECT_TRUE(Has(accepted, "Framed-IP-Address = 10.1.2.3")) << accepted;
  EXPECT_TRUE(Has(accepted, "Framed-IP-Netmask = 255.255.255.0")) << accepted;

  const struct {
    // Passwords differing only in case, an unknown name, a listed user with a wrong password, and
    // names holding single quotes must all be rejected.
    const char* attributes;
  } rejected[] = {{"User-Name=alice,User-Password=Alice-secret"},
                  {"User-Name=nobody,User-Password=x"},
                  {"User-Name=carol,User-Password=x"},
                  {"User-Name=\"o'brien\",User-Password=x"},
                  {"User-Name=\"x' or '1'='1\",User-Password=alice-secret"}};
  for (const auto& r : rejected) EXPECT_TRUE(Has(Ask(r.attributes), "Received Access-Reject")) << r.attributes;
  // o'brien with the right password is accepted, so a quote in a name is compared as plain text,
  // not refused outright.
  EXPECT_TRUE(Has(Ask("User-Name=\"o'brien\",User-Password=shamrock"), "Received Access-Accept"));
}

TEST_F(RadiusClientTest, ChapChecksTheResponseAgainstTheStoredPassword) {
  // radclient builds the CHAP response from the given password. With chap set, a correct PAP
  // password is rejected too.
  Configure("AuthMethod = pap", "AuthMethod = chap");
  StartDaemon();
  EXPECT_TRUE(Has(Ask("User-Name=bob,CHAP-Password=bob-password"), "Received Access-Accept"));
  EXPECT_TRUE(Has(Ask("User-Name=bob,CHAP-Password=bob"), "Received Access-Reject"));
  EXPECT_TRUE(Has(Ask("User-Name=bob,User-Password=bob-password"), "Received Access-Reject")) << "pap is off";
}

TEST_F(RadiusClientTest, AClientWithAnotherSecretGetsNoValidAnswer) {
  StartDaemon();
  // With the wrong secret, either no answer arrives or radclient rejects the one that does; in
  // both cases no Access-Accept is shown and the daemon must keep running.
  const std::string output = Ask("User-Name=alice,User-Password=alice-secret,Message-Authenticator=0x00", "wrong");
  EXPECT_FALSE(Has(output, "Received Access-Accept")) << output;
  EXPECT_TRUE(daemon_->Running());
}

// An answer leaves from the address its request was sent to, whichever socket took it.
bool AnsweredFrom(const std::string& output, const std::string& address, int port) {
  return Has(output, "Received Access-Accept") && Has(output, " from " + address + ":" + std::to_string(port) + " ");
}

TEST_F(RadiusClientTest, AnswersOverIpv6AndTheClientListTakesIpv6Ranges) {
  StartDaemon();
  const std::string alice = "User-Name=alice,User-Password=alice-secret";
  EXPECT_TRUE(AnsweredFrom(Ask(alice, "testing123", "::1"), "[::1]", port_)) << "the default listens on ::";
  EXPECT_TRUE(AnsweredFrom(Ask(alice), "127.0.0.1", port_)) << "and on 0.0.0.0";
  EXPECT_TRUE(AnsweredFrom(Ask(alice, "testing123", "127.0.0.2"), "127.0.0.2", port_)) << "not from 127.0.0.1";
  StopDaemon();

  const std::string settings = tolmara::testing::ReadFile(install_.Path("tolmara.ini"));
  // Appends a client list allowing only ::1/128, so IPv4 loopback requests become unlisted.
  tolmara::testing::WriteFile(install_.Path("tolmara.ini"), settings + "[Clients]\nlocal6 = ::1/128\n");
  StartDaemon();
  EXPECT_TRUE(Has(Ask(alice, "testing123", "::1"), "Received Access-Accept"));
  // No "Received" line at all: an unlisted sender's request is dropped, not rejected.
  EXPECT_FALSE(Has(Ask(alice), "Received ")) << "127.0.0.1 is not listed";
  StopDaemon();

  Configure("[Radius]\n", "[Radius]\nListenAddresses = 127.0.0.1, 127.0.0.2\n");
  // This relies on the local6 line appended earlier in this test; it is swapped for an IPv4 range.
  Configure("local6 = ::1/128", "local4 = 127.0.0.0/8");
  StartDaemon();
  EXPECT_TRUE(AnsweredFrom(Ask(alice), "127.0.0.1", port_));
  EXPECT_TRUE(AnsweredFrom(Ask(alice, "testing123", "127.0.0.2"), "127.0.0.2", port_)) << "each through its own socket";
  EXPECT_FALSE(Has(Ask(alice, "testing123", "127.0.0.3"), "Received ")) << "not listening there";
  EXPECT_FALSE(Has(Ask(alice, "testing123", "::1"), "Received ")) << "not listening on IPv6";
}

}  // namespace
}  // namespace tolmara::daemon
