// Autostart against a registry of the test's own.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/tolmara_names.h"
#include "console/autostart.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "testsupport/test_support.h"

namespace tolmara::console {
namespace {

using platform::RegistryKey;
using tolmara::testing::ScopedEnv;
using tolmara::testing::TempDir;
using namespace std::chrono_literals;

// Registry paths are joined with a backslash, so this names the service's own subkey under the
// services key.
const std::string kServiceKey = std::string(platform::kServicesKey) + "\\TolmaraAutoRun";

class AutostartTest : public ::testing::Test {
 protected:
  std::string StoredDirectory() {
    std::string value;
    auto key = RegistryKey::Open(names::kProductKey);
    return key && key->ReadString(names::kConsoleDirectoryValue, &value) ? value : "<none>";
  }
  uint32_t ServiceValue(const char* name) {
    uint32_t value = 0;
    auto key = RegistryKey::Open(kServiceKey);
    return key && key->ReadDword(name, &value) ? value : 0xFFFFFFFF;
  }
  std::string ServiceString(const char* name) {
    std::string value;
    auto key = RegistryKey::Open(kServiceKey);
    return key && key->ReadString(name, &value) ? value : "<none>";
  }

  TempDir registry_;
  // Members are initialized in declaration order, so the registry directory exists before the
  // variable points to it, and the variable is set before autostart_ is built.
  ScopedEnv registry_env_{"TOLMARA_REGISTRY_DIR", registry_.path()};
  TempDir console_dir_;
  Autostart autostart_{console_dir_.path()};
};

// The test registry starts empty, so autostart reads as off.
TEST_F(AutostartTest, SwitchingOnRegistersTheServiceAndTheDirectory) {
  EXPECT_FALSE(autostart_.GetAutoStartState());
  EXPECT_TRUE(autostart_.SetAutoStart(true));
  EXPECT_EQ(StoredDirectory(), console_dir_.path());
  EXPECT_EQ(ServiceValue("Type"), 0x120u);
  EXPECT_EQ(ServiceValue("Start"), 2u);
  EXPECT_EQ(ServiceValue("ErrorControl"), 1u);
  // The service's image path is the console directory joined with the executable name.
  EXPECT_EQ(ServiceString("ImagePath"), console_dir_.path() + "/TolmaraAutoRun");
  EXPECT_EQ(ServiceString("DisplayName"), "TolmaraAutoRun");
  EXPECT_TRUE(autostart_.GetAutoStartState());
}

// Type is changed by hand so the test can tell whether the service gets recreated. A second
// switch-on returns false and leaves the service alone, but still stores its own directory.
TEST_F(AutostartTest, SwitchingOnAgainOnlyRefreshesTheDirectory) {
  ASSERT_TRUE(autostart_.SetAutoStart(true));
  RegistryKey::Open(kServiceKey)->WriteDword("Type", 0x10);
  Autostart moved("/opt/moved");
  EXPECT_FALSE(moved.SetAutoStart(true));
  EXPECT_EQ(StoredDirectory(), "/opt/moved");
  EXPECT_EQ(ServiceValue("Type"), 0x10u) << "the existing service stays as it is";
}

// Reading the state stores the reader's directory whenever it differs. The path with "X" appended
// checks that a matching prefix is not taken as equal, and the upper-cased copy checks that the
// comparison is case-sensitive.
TEST_F(AutostartTest, AMovedConsoleRewritesTheDirectoryWhenAsked) {
  ASSERT_TRUE(autostart_.SetAutoStart(true));
  for (const std::string& elsewhere : {std::string("/opt/elsewhere"), console_dir_.path() + "X"}) {
    Autostart moved(elsewhere);
    EXPECT_TRUE(moved.GetAutoStartState());
    EXPECT_EQ(StoredDirectory(), elsewhere);
  }
  std::string upper = console_dir_.path();
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  RegistryKey::Open(names::kProductKey)->WriteString(names::kConsoleDirectoryValue, upper);
  EXPECT_TRUE(autostart_.GetAutoStartState());
  EXPECT_EQ(StoredDirectory(), console_dir_.path()) << "letter case counts";
}

// Switching off deletes the service key and the product key but keeps the vendor key above them.
TEST_F(AutostartTest, SwitchingOffRemovesServiceAndKey) {
  ASSERT_TRUE(autostart_.SetAutoStart(true));
  EXPECT_TRUE(autostart_.SetAutoStart(false));
  EXPECT_FALSE(RegistryKey::Open(kServiceKey));
  EXPECT_FALSE(RegistryKey::Open(names::kProductKey));
  EXPECT_TRUE(RegistryKey::Open(names::kVendorKey));
  EXPECT_FALSE(autostart_.GetAutoStartState());

  // The service removed by other means: the key still goes, the result is false.
  RegistryKey::Create(names::kProductKey)->WriteString(names::kConsoleDirectoryValue, "x");
  // With the service already gone, the result is false, yet the product key is still removed.
  EXPECT_FALSE(autostart_.SetAutoStart(false));
  EXPECT_FALSE(RegistryKey::Open(names::kProductKey));

  // A key with subkeys of its own is not deleted.
  RegistryKey::Create(std::string(names::kProductKey) + "\\Sub");
  // The product key now has a subkey, so this switch-off has to leave it in place.
  autostart_.SetAutoStart(false);
  EXPECT_TRUE(RegistryKey::Open(names::kProductKey));
}

TEST_F(AutostartTest, SwitchingOffSendsTheRunningServiceItsStopControl) {
  ASSERT_TRUE(autostart_.SetAutoStart(true));
  // The staged service binary is copied to the path the registered image path names, so the
  // process below is the registered service.
  std::filesystem::copy(tolmara::testing::StagePath("TolmaraAutoRun"), console_dir_.File("TolmaraAutoRun"));
  tolmara::testing::NotifySocket manager;
  TempDir events;
  // The service started below inherits these variables, so its status notifications reach the
  // test's socket and its event log goes to the temporary file.
  ScopedEnv notify_env("NOTIFY_SOCKET", manager.path());
  ScopedEnv events_env("TOLMARA_EVENTLOG_FILE", events.File("events"));
  tolmara::testing::Process service(console_dir_.File("TolmaraAutoRun"));
  // Waiting for READY makes sure the stop control reaches a service that is already running.
  ASSERT_EQ(manager.Next(), "READY=1\nSTATUS=running");

  EXPECT_TRUE(autostart_.SetAutoStart(false));
  EXPECT_EQ(manager.Next(), "STOPPING=1\nSTATUS=stopped");
  // The service must report stopping and then exit with status 0 within five seconds.
  EXPECT_EQ(service.Wait(5s), 0);
}

TEST_F(AutostartTest, WithoutRightsItReadsOffAndChangesNothing) {
  // Dropping to another user needs root, so the test is skipped otherwise.
  if (!tolmara::testing::IsRoot()) GTEST_SKIP() << "needs root to drop to another user";
  ASSERT_TRUE(autostart_.SetAutoStart(true));
  const std::string console_dir = console_dir_.path();
  // The child returns 0 only if, without rights, the state reads as off and both switch calls
  // fail.
  EXPECT_EQ(tolmara::testing::RunAsNobody([&] {
              Autostart as_user(console_dir);
              return !as_user.GetAutoStartState() && !as_user.SetAutoStart(false) && !as_user.SetAutoStart(true) ? 0 : 1;
            }),
            0);
  // Back as root, both the state and the service's Type show that the attempts by the other user
  // changed nothing.
  EXPECT_TRUE(autostart_.GetAutoStartState());
  EXPECT_EQ(ServiceValue("Type"), 0x120u);
}

}  // namespace
}  // namespace tolmara::console
