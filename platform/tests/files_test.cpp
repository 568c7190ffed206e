/*
 * Checks that WriteFileAtomically, which writes through a temporary name, never follows or keeps
 * whatever already stands at that name.
 */
#include "platform/files.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "testsupport/test_support.h"

namespace tolmara::platform {
namespace {

using tolmara::testing::ReadFile;
using tolmara::testing::TempDir;
using tolmara::testing::WriteFile;

// Whatever stands at the temporary name (a crash's leftover, a planted link) is
// replaced, never written through.
TEST(FilesTest, AnAtomicWriteNeverWritesThroughWhatStandsAtItsTemporaryName) {
  TempDir dir;
  const std::string target = dir.File("settings.ini"), victim = dir.File("victim");
  WriteFile(target, "old\n");
  WriteFile(victim, "untouched\n");
  // The temporary name is rebuilt here as target.saving.<pid>, so the test depends on that naming.
  const std::string temporary = target + ".saving." + std::to_string(::getpid());
  ASSERT_EQ(::symlink(victim.c_str(), temporary.c_str()), 0);
  int error = 0;
  EXPECT_EQ(WriteFileAtomically(target, "new\n", 0600, &error), AtomicWrite::kDone);
  EXPECT_EQ(ReadFile(target), "new\n");
  EXPECT_EQ(ReadFile(victim), "untouched\n");

  // A plain leftover file at the temporary name is replaced too, and it is gone once the write is
  // done.
  WriteFile(temporary, "a crash's leftover");
  EXPECT_EQ(WriteFileAtomically(target, "newer\n", 0600, &error), AtomicWrite::kDone);
  EXPECT_EQ(ReadFile(target), "newer\n");
  EXPECT_FALSE(tolmara::testing::FileExists(temporary));
}

}  // namespace
}  // namespace tolmara::platform
