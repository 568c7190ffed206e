// The database page's connection test: refusals checked on the screen's thread,
// then one open and close through the ADO-shaped layer, which may take as long
// as the login time-out and so runs wherever the caller likes.
#pragma once
#include <optional>
#include <string>

#include "console/message_boxes.h"
#include "console/settings_pages.h"
#include "ado/object_factory.h"

namespace tolmara::console {

struct TestMessage {
  std::string text;
  std::string caption;  // empty: the application title
  Icon icon = Icon::kAsButtons;
  bool operator==(const TestMessage&) const = default;
};

// "测试连接失败" with the reason on the lines below it.
TestMessage ConnectionTestFailure(const std::string& reason);

// The refusal of values that cannot be tested (empty connection string, time-out
// below 1), before anything is opened.
std::optional<TestMessage> RefuseConnectionTest(const DbConnPageValues& values);

// Opens and closes a connection with VALUES; the message that reports it.
TestMessage RunConnectionTest(const DbConnPageValues& values, ado::ObjectFactory& factory);

}  // namespace tolmara::console
