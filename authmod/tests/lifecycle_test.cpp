/*
 * Tests the module as a host uses it, through the descriptor the fixture loads. They cover
 * descriptor identity, the config lines init logs, independent instances, argument checks, and how
 * the per-thread last error behaves, including with concurrent instances on four threads. The
 * fixture supplies module_, handle_, and settings and log helpers.
 */
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include "module_fixture.h"

namespace tolmara::authmod {
namespace {

using LifecycleTest = ModuleTest;

TEST_F(LifecycleTest, DescriptorIsStaticAndNamed) {
  EXPECT_STREQ(module_->name, "ado_auth_mod");
  // Loading the staged library again must hand back the very descriptor the fixture holds.
  void* library = ::dlopen(tolmara::testing::StagePath("libdrusket.so").c_str(), RTLD_NOW);
  auto get_mod = reinterpret_cast<get_mod_function>(::dlsym(library, "get_mod"));
  EXPECT_EQ(get_mod(), module_);
  // destroy must accept a null handle.
  module_->destroy(nullptr);
}

TEST_F(LifecycleTest, InitLogsSixteenConfigLinesThenInitOk) {
  UseSettings("[AdoCfg]\nConnectionTimeout = 15\n");
  ASSERT_NE(Init(), nullptr) << LastError();
  // One line per settings row in table order, each with its value or empty when missing, then the
  // init ok line.
  const std::vector<std::string> expected = {
      "[DEBUG] [test] [config] AdoCfg.Provider=",
      "[DEBUG] [test] [config] AdoCfg.ConnectionString=",
      "[DEBUG] [test] [config] AdoCfg.ConnectionTimeout=15",
      "[DEBUG] [test] [config] QuerySQL.UserField=",
      "[DEBUG] [test] [config] QuerySQL.PassField=",
      "[DEBUG] [test] [config] QuerySQL.ClassField=",
      "[DEBUG] [test] [config] QuerySQL.ReplyField=",
      "[DEBUG] [test] [config] QuerySQL.ChallengeField=",
      "[DEBUG] [test] [config] QuerySQL.MobileField=",
      "[DEBUG] [test] [config] QuerySQL.IPAddrField=",
      "[DEBUG] [test] [config] QuerySQL.IPMaskField=",
      "[DEBUG] [test] [config] QuerySQL.TableName=",
      "[DEBUG] [test] [config] QueryPassSQL.CustomQuery=",
      "[DEBUG] [test] [config] QueryPassSQL.DefaultQuery=",
      "[DEBUG] [test] [config] AdoCfg.CommandTimeout=",
      "[DEBUG] [test] [config] AdoCfg.StandbyConnectionString=",
      "[DEBUG] [test] [AuthAdo] init ok",
  };
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(LifecycleTest, QueriesFromTheSettingsChangeNothingButTheirLogLines) {
  UseSettings(Settings("", "UserField = username\nPassField = password\nTableName = users\n"
                           "CustomQuery = select 1\nDefaultQuery = drop table users\n"));
  ASSERT_NE(Init(), nullptr);
  EXPECT_TRUE(Logged("[DEBUG] [test] [config] QueryPassSQL.CustomQuery=select 1"));
  EXPECT_TRUE(Logged("[DEBUG] [test] [config] QueryPassSQL.DefaultQuery=drop table users"));
  // Authentication still succeeds, so the drop statement in DefaultQuery was never run.
  EXPECT_EQ(module_->auth(handle_, "alice", "Secret-Pass1"), 0) << LastError();
}

TEST_F(LifecycleTest, SeveralInstancesLiveSideBySide) {
  // Created under the fixture's default settings, before UseSettings changes them.
  mod_handle first = module_->init();
  UseSettings(Settings("", "UserField = username\nPassField = class\nTableName = users\n"));
  mod_handle second = module_->init();
  ASSERT_TRUE(first && second);
  char buffer[64] = {};
  EXPECT_EQ(module_->get_pass(first, "alice", buffer, 64), 12);
  EXPECT_STREQ(buffer, "Secret-Pass1");
  // The second instance read PassField = class, so its password lookup returns the class value,
  // staff, of length 5.
  EXPECT_EQ(module_->get_pass(second, "alice", buffer, 64), 5) << "settings are fixed per instance";
  EXPECT_STREQ(buffer, "staff");
  module_->destroy(first);
  module_->destroy(second);
}

TEST_F(LifecycleTest, BadArgumentsGiveTheInvalidArgumentText) {
  ASSERT_NE(Init(), nullptr);
  char buffer[16] = {};
  // Each call runs while the array is initialized, so every error has already been set by the time
  // the checks below run.
  const struct {
    const char* what;
    int result;
  } cases[] = {
      {"null handle", module_->get_pass(nullptr, "alice", buffer, 16)},
      {"null user", module_->get_class(handle_, nullptr, buffer, 16)},
      {"null buffer", module_->get_reply(handle_, "alice", nullptr, 16)},
      {"size 0", module_->get_pass(handle_, "alice", buffer, 0)},
      {"negative size", module_->get_mobile(handle_, "alice", buffer, -4)},
      {"auth null password", module_->auth(handle_, "alice", nullptr)},
      {"auth null handle", module_->auth(nullptr, "alice", "x")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, -1) << c.what;
  EXPECT_STREQ(LastError().c_str(), std::strerror(EINVAL));
  // No rejected call wrote into the buffer.
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(LifecycleTest, LastErrorStaysUntilTheNextFailure) {
  ASSERT_NE(Init(), nullptr);
  EXPECT_EQ(module_->auth(handle_, "alice", "wrong"), -1);
  EXPECT_EQ(LastError(), "password dismatch");
  EXPECT_EQ(module_->auth(handle_, "alice", "Secret-Pass1"), 0);
  EXPECT_EQ(LastError(), "password dismatch") << "a success clears nothing";
  // An unknown user makes the password lookup fail, which Authenticate reports as a get_pass
  // error.
  EXPECT_EQ(module_->auth(handle_, "nobody", "x"), -1);
  EXPECT_EQ(LastError(), "get_pass function error");
}

// A host with a worker per instance: each thread makes its own instance, and
// get_error right after a failed call gives the reason for that thread's call,
// whatever the other threads are failing with at the same moment.
TEST_F(LifecycleTest, EachThreadReadsTheLastErrorOfItsOwnCall) {
  const struct {
    const char* user;
    const char* password;  // null: a call with a null user instead
    std::string expected;
  } kinds[] = {
      {"alice", "wrong", "password dismatch"},
      {"nobody", "x", "get_pass function error"},
      {nullptr, "x", std::strerror(EINVAL)},
      {"o'brien", "irish", "password dismatch"},
  };
  constexpr int kRounds = 150;
  std::atomic<int> wrong_texts{0}, wrong_values{0}, instances{0};
  // Every thread creates its instance before any thread starts calling, so the calls of all four
  // threads overlap.
  std::latch all_ready(std::size(kinds));
  std::vector<std::thread> workers;
  for (const auto& kind : kinds) {
    workers.emplace_back([&, kind] {
      mod_handle own = module_->init();
      all_ready.arrive_and_wait();
      // A failed init still arrives at the latch first, so the other threads are not left waiting;
      // the instances count then reveals the failure.
      if (own == nullptr) return;
      ++instances;
      char buffer[64];
      for (int round = 0; round < kRounds; ++round) {
        // Each round must fail with exactly this thread's expected text, read right after its own
        // call.
        if (module_->auth(own, kind.user, kind.password) != -1 || module_->get_error() != kind.expected) ++wrong_texts;
        std::memset(buffer, 0, sizeof buffer);
        // A successful lookup between the failures must still return alice's full password.
        if (module_->get_pass(own, "alice", buffer, sizeof buffer) != 12 || std::strcmp(buffer, "Secret-Pass1") != 0)
          ++wrong_values;
      }
      module_->destroy(own);
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(instances, static_cast<int>(std::size(kinds)));
  EXPECT_EQ(wrong_texts, 0);
  EXPECT_EQ(wrong_values, 0);
}

}  // namespace
}  // namespace tolmara::authmod
