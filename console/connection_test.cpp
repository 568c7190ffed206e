#include "console/connection_test.h"

#include "console/console_texts.h"
#include "console/ini_document.h"

namespace tolmara::console {

std::optional<TestMessage> RefuseConnectionTest(const DbConnPageValues& values) {
  if (values.connection_string.empty()) return TestMessage{texts::kConnectionStringEmpty, ""};
  if (LeadingUnsigned(values.timeout_text) < 1) return TestMessage{texts::kTimeoutNotPositive, ""};
  return std::nullopt;
}

// The driver's words on lines of their own: servers put tabs and odd line breaks
// in theirs, and a chatty driver is cut to what a message box can show.
TestMessage ConnectionTestFailure(const std::string& reason) {
  constexpr size_t kLongestReason = 1000;
  std::string shown;
  for (char c : reason.substr(0, kLongestReason))
    shown += (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f ? ' ' : c;
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' ')) shown.pop_back();
  return {std::string(texts::kConnectionTestFailed) + "\n\n" + shown, texts::kCaptionTest, Icon::kWarning};
}

namespace {

// The open's own failure is the test's answer; a property that cannot be set
// answers with its error's text.
TestMessage ConfigureAndOpen(const DbConnPageValues& values, ado::Connection& connection) {
  try {
    connection.put_CursorLocation(3);
    if (!values.provider.empty()) connection.put_Provider(values.provider);
    if (!values.connection_string.empty()) connection.put_ConnectionString(values.connection_string);
    if (!values.timeout_text.empty())
      connection.put_ConnectionTimeout(static_cast<long>(LeadingUnsigned(values.timeout_text)));
  } catch (const ado::ComError& error) {
    return {error.ErrorMessage(), texts::kCaptionTest};
  }
  try {
    connection.Open({}, {}, {}, -1);
    return {texts::kConnectionTestSucceeded, texts::kCaptionTest, Icon::kInformation};
  } catch (const ado::ComError& error) {
    return ConnectionTestFailure(error.Description().empty() ? error.ErrorMessage() : error.Description());
  }
}

}  // namespace

TestMessage RunConnectionTest(const DbConnPageValues& values, ado::ObjectFactory& factory) {
  std::unique_ptr<ado::Connection> connection;
  try {
    connection = factory.CreateConnection(ado::kConnectionProgId);
  } catch (const ado::ComError&) {
    connection.reset();
  }
  if (!connection) return {texts::kConnectionCreateFailed, texts::kCaptionTest};
  const TestMessage result = ConfigureAndOpen(values, *connection);
  try {
    if (connection->State() != ado::kStateClosed) connection->Close();
  } catch (const ado::ComError&) {
    // the connection is released below either way
  }
  return result;
}

}  // namespace tolmara::console
