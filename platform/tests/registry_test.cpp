/*
 * Tests the file-backed registry, the service manager and the event log. The fixture points
 * TOLMARA_REGISTRY_DIR at a temporary directory, where HKLM keys become directories and values
 * become files. A value file's suffix gives its type: .sz for a string, and .dword for a number
 * kept as decimal text. The tests cover reading values back with type checks, how paths are
 * normalized, the rules for deleting subkeys, refusal without write access, the values a service
 * is stored with, the systemd unit text and event log output.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/event_log.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "testsupport/test_support.h"

namespace tolmara::platform {
namespace {

using tolmara::testing::ReadFile;
using tolmara::testing::ScopedEnv;
using tolmara::testing::TempDir;

class RegistryTest : public ::testing::Test {
 protected:
  TempDir root_;
  ScopedEnv env_{"TOLMARA_REGISTRY_DIR", root_.path()};
};

TEST_F(RegistryTest, KeysAreDirectoriesAndValuesFiles) {
  EXPECT_FALSE(RegistryKey::Open("SOFTWARE\\Dromvik\\Tolmara"));
  auto key = RegistryKey::Create("SOFTWARE\\Dromvik\\Tolmara");
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->WriteString("TolmaraAutoRun", "/opt/tolmara dir"));
  EXPECT_TRUE(key->WriteDword("Type", 0x120));
  EXPECT_EQ(ReadFile(root_.File("HKLM/SOFTWARE/Dromvik/Tolmara/TolmaraAutoRun.sz")), "/opt/tolmara dir");
  // 0x120 is stored as its decimal text, 288.
  EXPECT_EQ(ReadFile(root_.File("HKLM/SOFTWARE/Dromvik/Tolmara/Type.dword")), "288");

  auto again = RegistryKey::Open("SOFTWARE\\Dromvik\\Tolmara");
  std::string text;
  uint32_t number = 0;
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->ReadString("TolmaraAutoRun", &text));
  EXPECT_EQ(text, "/opt/tolmara dir");
  EXPECT_TRUE(again->ReadDword("Type", &number));
  EXPECT_EQ(number, 0x120u);
  EXPECT_FALSE(again->ReadString("Missing", &text));
  EXPECT_FALSE(again->ReadDword("TolmaraAutoRun", &number)) << "a string is no number";
  // A number written straight to the file that is too large for 32 bits must not read as a DWORD.
  tolmara::testing::WriteFile(root_.File("HKLM/SOFTWARE/Dromvik/Tolmara/Bad.dword"), "99999999999");
  EXPECT_FALSE(again->ReadDword("Bad", &number));
}

TEST_F(RegistryTest, WritesLeaveNoTemporaryFilesAndPathsStayInsideTheHive) {
  // The ".." parts cannot climb out of HKLM, so this name ends up as HKLM/A/B.
  auto key = RegistryKey::Create("A\\..\\..\\B");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->directory(), root_.File("HKLM/A/B"));
  // Twenty rewrites of one value must leave only its .sz file, with no temporary file behind.
  for (int n = 0; n < 20; ++n) ASSERT_TRUE(key->WriteString("V", std::to_string(n)));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(key->directory())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "V.sz");
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(RegistryTest, DeletingAKeyRefusesWhileItHasSubkeys) {
  RegistryKey::Create("SOFTWARE\\Dromvik\\Tolmara\\Sub");
  RegistryKey::Create("SOFTWARE\\Dromvik\\Tolmara")->WriteString("V", "x");
  auto vendor = RegistryKey::Open("SOFTWARE\\Dromvik");
  EXPECT_FALSE(vendor->DeleteSubKey("Tolmara"));
  EXPECT_TRUE(RegistryKey::Open("SOFTWARE\\Dromvik\\Tolmara")->DeleteSubKey("Sub"));
  EXPECT_TRUE(vendor->DeleteSubKey("Tolmara"));
  EXPECT_FALSE(RegistryKey::Open("SOFTWARE\\Dromvik\\Tolmara"));
  EXPECT_FALSE(vendor->DeleteSubKey("Tolmara"));
  // ".." is refused as a subkey name, so a deletion cannot reach outside the opened key.
  EXPECT_FALSE(vendor->DeleteSubKey(".."));
}

TEST_F(RegistryTest, WithoutWriteAccessCreatingAndWritingFail) {
  if (!tolmara::testing::IsRoot()) GTEST_SKIP() << "needs root to drop to another user";
  RegistryKey::Create("SOFTWARE\\Dromvik");
  ::chmod(root_.path().c_str(), 0755);
  EXPECT_EQ(tolmara::testing::RunAsNobody([] {
              const bool refused = !RegistryKey::Create("SOFTWARE\\Dromvik\\Tolmara") &&
                                   !RegistryKey::Open("SOFTWARE\\Dromvik", true) &&
                                   RegistryKey::Open("SOFTWARE\\Dromvik", false) && !ServiceManager::Open();
              return refused ? 0 : 1;
            }),
            0);
}

TEST_F(RegistryTest, ServicesAreKeysWithTheirValues) {
  auto manager = ServiceManager::Open();
  ASSERT_TRUE(manager);
  ServiceConfig config;
  config.name = config.display_name = "TolmaraAutoRun";
  config.image_path = "/opt/tolmara/TolmaraAutoRun";
  EXPECT_FALSE(manager->Exists("TolmaraAutoRun"));
  EXPECT_TRUE(manager->Create(config));
  EXPECT_FALSE(manager->Create(config)) << "it exists already";
  EXPECT_TRUE(manager->Exists("TolmaraAutoRun"));
  // The ServiceConfig defaults are written as Type 32 (0x20), Start 2 and ErrorControl 1, and the
  // empty object_name is stored as LocalSystem.
  const std::string key = root_.File("HKLM/SYSTEM/CurrentControlSet/Services/TolmaraAutoRun/");
  EXPECT_EQ(ReadFile(key + "Type.dword"), "32");
  EXPECT_EQ(ReadFile(key + "Start.dword"), "2");
  EXPECT_EQ(ReadFile(key + "ErrorControl.dword"), "1");
  EXPECT_EQ(ReadFile(key + "ImagePath.sz"), "/opt/tolmara/TolmaraAutoRun");
  EXPECT_EQ(ReadFile(key + "ObjectName.sz"), "LocalSystem");
  EXPECT_FALSE(manager->Stop("TolmaraAutoRun")) << "no running service recorded";
  EXPECT_TRUE(manager->Delete("TolmaraAutoRun"));
  EXPECT_FALSE(manager->Exists("TolmaraAutoRun"));
  EXPECT_FALSE(manager->Delete("TolmaraAutoRun"));
}

TEST(SystemdUnitTest, StartsTheProgramAndWaitsForItsReadyNotification) {
  ServiceConfig config;
  config.name = config.display_name = "TolmaraAutoRun";
  config.image_path = "/opt/tolmara/TolmaraAutoRun";
  // Type=notify makes systemd wait for the program's ready notification, KillMode=process has a
  // stop kill only the main process, and ExecStart quotes the image path.
  EXPECT_EQ(SystemdUnitText(config),
            "[Unit]\nDescription=TolmaraAutoRun\n\n[Service]\nType=notify\nExecStart=\"/opt/tolmara/TolmaraAutoRun\"\n"
            "KillMode=process\n\n[Install]\nWantedBy=multi-user.target\n");
}

TEST(EventLogTest, EventsGoToTheFileNamedByTheEnvironment) {
  TempDir dir;
  ScopedEnv env("TOLMARA_EVENTLOG_FILE", dir.File("events"));
  EXPECT_TRUE(ReportInfoEvent("TolmaraAutoRun", "ServiceMain"));
  EXPECT_TRUE(ReportInfoEvent("TolmaraAutoRun", "mainfun"));
  EXPECT_EQ(ReadFile(dir.File("events")), "TolmaraAutoRun: ServiceMain\nTolmaraAutoRun: mainfun\n");
  // A file in a directory that does not exist cannot be opened, so ReportInfoEvent reports
  // failure.
  ScopedEnv unwritable("TOLMARA_EVENTLOG_FILE", dir.File("missing/events"));
  EXPECT_FALSE(ReportInfoEvent("TolmaraAutoRun", "lost"));
}

}  // namespace
}  // namespace tolmara::platform
