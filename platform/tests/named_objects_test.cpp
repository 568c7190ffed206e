/*
 * Tests named mutexes and events, which are files in an object directory chosen by
 * TOLMARA_OBJECT_DIR. Each test gets a fresh temporary directory from the fixture. It forks helper
 * processes to hold or set objects from another process, and checks that ownership follows live
 * holders. A mutex vanishes with its last holder, even a killed one, while a dead creator's event
 * file stays but counts as missing until it is created again.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/object_dir.h"
#include "testsupport/test_support.h"

namespace tolmara::platform {
namespace {

using tolmara::testing::ScopedEnv;
using tolmara::testing::TempDir;

constexpr char kMutex[] = "QUELTO_MUTEX_TEST_26581944";
constexpr char kEvent[] = "QUELTO_EVENT_TEST_26581944";

// objects_ is declared before env_, so the directory exists while the variable points at it and is
// removed only after env_ has restored the variable.
class NamedObjectsTest : public ::testing::Test {
 protected:
  TempDir objects_;
  ScopedEnv env_{"TOLMARA_OBJECT_DIR", objects_.path()};
};

// Forks a child that runs BODY, tells the parent it is ready and then waits to be killed.
pid_t ForkHolder(const std::function<void()>& body) {
  // The pipe lets the parent wait until BODY has run in the child, so the object exists before the
  // parent looks for it.
  int ready[2];
  EXPECT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    body();
    (void)!::write(ready[1], "x", 1);
    // The child never returns into the test framework; it stays alive holding its objects until
    // KillAndReap sends SIGKILL.
    for (;;) ::pause();
  }
  char byte;
  EXPECT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  return child;
}

// SIGKILL gives the holder no chance to clean up, which the stale-object tests need; waitpid makes
// sure it has ended before the test checks anything.
void KillAndReap(pid_t child) {
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST_F(NamedObjectsTest, MutexExistsWhileHeldAndIsGoneWhenReleased) {
  EXPECT_FALSE(NamedMutex::Exists(kMutex));
  std::string error;
  bool existed = true;
  {
    auto mutex = NamedMutex::Create(kMutex, &existed, &error);
    ASSERT_TRUE(mutex) << error;
    EXPECT_FALSE(existed);
    EXPECT_TRUE(NamedMutex::Exists(kMutex));
  }
  EXPECT_FALSE(NamedMutex::Exists(kMutex));
  EXPECT_FALSE(tolmara::testing::FileExists(ObjectPath(kMutex, "mutex")));
}

TEST_F(NamedObjectsTest, SecondCreatorSeesTheMutexExistingAndKeepsItAlive) {
  std::string error;
  bool existed = false;
  auto first = NamedMutex::Create(kMutex, &existed, &error);
  ASSERT_TRUE(first) << error;
  auto second = NamedMutex::Create(kMutex, &existed, &error);
  ASSERT_TRUE(second) << error;
  EXPECT_TRUE(existed);
  first.reset();
  EXPECT_TRUE(NamedMutex::Exists(kMutex));
  second.reset();
  EXPECT_FALSE(NamedMutex::Exists(kMutex));
}

TEST_F(NamedObjectsTest, MutexOfAKilledHolderIsAbsentAtOnce) {
  pid_t holder = ForkHolder([] {
    std::string error;
    bool existed;
    // static keeps the mutex alive after the lambda returns, since the child then pauses instead
    // of exiting.
    static auto mutex = NamedMutex::Create(kMutex, &existed, &error);
  });
  EXPECT_TRUE(NamedMutex::Exists(kMutex));
  KillAndReap(holder);
  EXPECT_FALSE(NamedMutex::Exists(kMutex));
  // The stale file does not stop a new holder from being the first.
  std::string error;
  bool existed = true;
  auto mutex = NamedMutex::Create(kMutex, &existed, &error);
  ASSERT_TRUE(mutex) << error;
  EXPECT_FALSE(existed);
}

TEST_F(NamedObjectsTest, EventSetFromAnotherProcessWakesItsCreatorAndStaysSet) {
  std::string error;
  auto event = NamedEvent::Create(kEvent, &error);
  ASSERT_TRUE(event) << error;
  EXPECT_FALSE(event->IsSet());
  pid_t setter = ::fork();
  // The child exits with 0 only when Set reports kSet; _exit keeps it from running the parent's
  // test teardown.
  if (setter == 0) _exit(NamedEvent::Set(kEvent) == EventOpenResult::kSet ? 0 : 1);
  EXPECT_TRUE(event->Wait(5000));
  int status = 0;
  ::waitpid(setter, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(event->IsSet());
}

TEST_F(NamedObjectsTest, MissingEventCannotBeSet) {
  EXPECT_EQ(NamedEvent::Set(kEvent), EventOpenResult::kMissing);
}

TEST_F(NamedObjectsTest, StaleEventPathIsReplacedAndALiveOneIsNot) {
  pid_t creator = ForkHolder([] {
    std::string error;
    static auto event = NamedEvent::Create(kEvent, &error);
  });
  std::string error;
  EXPECT_FALSE(NamedEvent::Create(kEvent, &error)) << "a live creator owns the name";
  KillAndReap(creator);
  // After the creator is killed its file remains, yet Set treats the name as missing and a new
  // Create takes the name over.
  EXPECT_TRUE(tolmara::testing::FileExists(ObjectPath(kEvent, "event")));
  EXPECT_EQ(NamedEvent::Set(kEvent), EventOpenResult::kMissing);
  auto event = NamedEvent::Create(kEvent, &error);
  ASSERT_TRUE(event) << error;
  EXPECT_EQ(NamedEvent::Set(kEvent), EventOpenResult::kSet);
  EXPECT_TRUE(event->Wait(5000));
}

TEST_F(NamedObjectsTest, ObjectsInAnotherObjectDirectoryAreInvisible) {
  std::string error;
  bool existed;
  auto mutex = NamedMutex::Create(kMutex, &existed, &error);
  auto event = NamedEvent::Create(kEvent, &error);
  ASSERT_TRUE(mutex && event) << error;
  TempDir elsewhere;
  ScopedEnv other("TOLMARA_OBJECT_DIR", elsewhere.path());
  EXPECT_FALSE(NamedMutex::Exists(kMutex));
  EXPECT_EQ(NamedEvent::Set(kEvent), EventOpenResult::kMissing);
}

TEST_F(NamedObjectsTest, ObjectsWithoutRightsCountAsAbsentOrRefused) {
  if (!tolmara::testing::IsRoot()) GTEST_SKIP() << "needs root to drop to another user";
  ::chmod(objects_.path().c_str(), 0777);
  std::string error;
  bool existed;
  auto mutex = NamedMutex::Create(kMutex, &existed, &error);
  auto event = NamedEvent::Create(kEvent, &error);
  ASSERT_TRUE(mutex && event) << error;
  // For a user who may not inspect it, the mutex counts as absent, though it still exists for root
  // afterwards.
  EXPECT_EQ(tolmara::testing::RunAsNobody([] { return NamedMutex::Exists(kMutex) ? 1 : 0; }), 0);
  EXPECT_EQ(tolmara::testing::RunAsNobody([] {
              return NamedEvent::Set(kEvent) == EventOpenResult::kAccessDenied ? 0 : 1;
            }),
            0);
  EXPECT_TRUE(NamedMutex::Exists(kMutex));
  EXPECT_FALSE(event->IsSet());
}

TEST(ObjectDirectoryTest, EnvironmentOverridesAndIsCreatedPrivate) {
  TempDir base;
  const std::string dir = base.File("a/b");
  ScopedEnv env("TOLMARA_OBJECT_DIR", dir);
  EXPECT_EQ(ObjectDirectory(), dir);
  std::string error;
  ASSERT_TRUE(EnsureObjectDirectory(&error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(dir.c_str(), &info), 0);
  // EnsureObjectDirectory creates both levels of the nested path, and the last one must end up
  // with mode 0700.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace tolmara::platform
