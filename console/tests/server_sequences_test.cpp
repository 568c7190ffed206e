/*
 * Drives ServerSequences with a scripted server and a wait runner that only records its modes, 1
 * for start and 2 for stop. Start checks the port before launching, and Restart stops a running
 * server before checking the port.
 */
#include <gtest/gtest.h>

#include "console/console_texts.h"
#include "console/server_sequences.h"
#include "fakes.h"

namespace tolmara::console {
namespace {

class ServerSequencesTest : public ::testing::Test {
 protected:
  ScriptedServer server_;
  RecordingWaits waits_;
  RecordingBoxes boxes_;
  ServerSequences sequences_{server_, waits_, boxes_};
};

TEST_F(ServerSequencesTest, StartRunsOnlyWhenThePortIsFree) {
  sequences_.Start(1812, "port message");
  EXPECT_EQ(waits_.modes, std::vector<int>{1});
  // With the port taken no wait runs; only the caller's message is shown.
  server_.port_free = false;
  sequences_.Start(1812, "port message");
  EXPECT_EQ(waits_.modes, std::vector<int>{1}) << "no launch";
  EXPECT_EQ(boxes_.shown, (std::vector<ShownMessage>{{"port message", texts::kCaptionError, Buttons::kOk}}));
}

TEST_F(ServerSequencesTest, RestartStopsARunningServerThenStarts) {
  server_.running = true;
  sequences_.Restart(1812);
  EXPECT_EQ(waits_.modes, (std::vector<int>{2, 1}));
  waits_.modes.clear();
  server_.running = false;
  sequences_.Restart(1812);
  EXPECT_EQ(waits_.modes, std::vector<int>{1});
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(ServerSequencesTest, RestartOnATakenPortStopsAndSaysWhichPort) {
  server_.running = true;
  server_.port_free = false;
  sequences_.Restart(8080);
  // The stop still runs, but the start is skipped and the shown message names port 8080.
  EXPECT_EQ(waits_.modes, std::vector<int>{2});
  EXPECT_EQ(boxes_.shown, (std::vector<ShownMessage>{{"端口8080已被占用,Tolmara启动失败,请配置其它端口!",
                                                       texts::kCaptionError, Buttons::kOk}}));
}

}  // namespace
}  // namespace tolmara::console
