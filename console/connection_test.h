// The database page's connection test: refusals checked on the screen's thread,
// then one open and close through the ADO-shaped layer, which may take as long
// as the login time-out and so runs wherever the caller likes.
#pragma once
#include <optional>
#include <string>

#include "console/settings_pages.h"
#include "ado/object_factory.h"

namespace tolmara::console {

struct TestMessage {
  std::string text;
  std::string caption;  // empty: the application title
  bool operator==(const TestMessage&) const = default;
};

// The refusal of values that cannot be tested (empty connection string, time-out
// below 1), before anything is opened.
std::optional<TestMessage> RefuseConnectionTest(const DbConnPageValues& values);

// Opens and closes a connection with VALUES; the message that reports it.
TestMessage RunConnectionTest(const DbConnPageValues& values, ado::ObjectFactory& factory);

}  // namespace tolmara::console
