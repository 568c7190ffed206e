#include <gtest/gtest.h>

#include "daemon/daemon_settings.h"
#include "runtime/vantrel.h"
#include "testsupport/test_support.h"

namespace tolmara::daemon {
namespace {

using tolmara::testing::TempDir;
using tolmara::testing::WriteFile;

class DaemonSettingsTest : public ::testing::Test {
 protected:
  SettingsReading Read(const std::string& radius_section) {
    WriteFile(dir_.File("tolmara.ini"), "[Radius]\n" + radius_section);
    config_set_path(dir_.File("tolmara.ini").c_str());
    return ReadDaemonSettings();
  }
  TempDir dir_;
};

TEST_F(DaemonSettingsTest, ReadsEveryRadiusKey) {
  const SettingsReading reading = Read(
      "Port = 1812\nShareSecret = A291E051F1342EA6499A\nAuthMethod = chap\nGlobalReply = Enter your token\n"
      "EnableClass = 1\nEnableChallenge = 0\nEnableMobile = 1\nEnableIPAddr = 1\n");
  EXPECT_TRUE(reading.fatal.empty());
  EXPECT_TRUE(reading.warnings.empty());
  const DaemonSettings& s = reading.settings;
  EXPECT_EQ(s.port, 1812);
  EXPECT_EQ(s.shared_secret, "testing123");
  EXPECT_EQ(s.auth_method, AuthMethod::kChap);
  EXPECT_EQ(s.global_reply, "Enter your token");
  EXPECT_TRUE(s.enable_class);
  EXPECT_FALSE(s.enable_challenge);
  EXPECT_TRUE(s.enable_mobile);
  EXPECT_TRUE(s.enable_ip_address);
}

TEST_F(DaemonSettingsTest, BadValuesAreReportedAndReplacedSafely) {
  const SettingsReading reading =
      Read("Port = 08080\nShareSecret = a291e051f1342ea6499a\nAuthMethod = mschap\nEnableClass = yes\nEnableMobile = 2\n");
  EXPECT_TRUE(reading.fatal.empty());
  EXPECT_EQ(reading.settings.port, 8080);
  EXPECT_EQ(reading.settings.shared_secret, "testing123");
  EXPECT_EQ(reading.settings.auth_method, AuthMethod::kPap);
  EXPECT_FALSE(reading.settings.enable_class);
  EXPECT_FALSE(reading.settings.enable_mobile);
  ASSERT_EQ(reading.warnings.size(), 3u);
  EXPECT_EQ(reading.warnings[0], "Radius/AuthMethod is \"mschap\", neither pap nor chap; taken as pap");
  EXPECT_EQ(reading.warnings[1], "Radius/EnableClass is \"yes\", not 0 or 1; taken as 0");
}

TEST_F(DaemonSettingsTest, PortMustBeANumberFrom1To65535) {
  for (const char* bad : {"", "0", "65536", "-1", "1812x", " ", "999999"}) {
    const SettingsReading reading = Read(std::string("Port = ") + bad + "\n");
    EXPECT_FALSE(reading.fatal.empty()) << bad;
  }
  EXPECT_EQ(Read("Port = 65535\n").settings.port, 65535);
  EXPECT_EQ(Read("Port = 1\n").settings.port, 1);
}

TEST_F(DaemonSettingsTest, EmptySecretIsReported) {
  const SettingsReading reading = Read("Port = 1812\nShareSecret =\n");
  EXPECT_EQ(reading.settings.shared_secret, "");
  ASSERT_EQ(reading.warnings.size(), 1u);
  EXPECT_EQ(reading.warnings[0], "Radius/ShareSecret is empty");
}

}  // namespace
}  // namespace tolmara::daemon
