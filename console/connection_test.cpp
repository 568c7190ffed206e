#include "console/connection_test.h"

#include "console/console_texts.h"
#include "console/ini_document.h"

namespace tolmara::console {

std::optional<TestMessage> RefuseConnectionTest(const DbConnPageValues& values) {
  if (values.connection_string.empty()) return TestMessage{texts::kConnectionStringEmpty, ""};
  if (LeadingUnsigned(values.timeout_text) < 1) return TestMessage{texts::kTimeoutNotPositive, ""};
  return std::nullopt;
}

TestMessage RunConnectionTest(const DbConnPageValues& values, ado::ObjectFactory& factory) {
  std::unique_ptr<ado::Connection> connection;
  TestMessage result{texts::kConnectionTestFailed, texts::kCaptionTest};
  try {
    if (ado::Failed(factory.CreateConnection(ado::kConnectionProgId, &connection)) || !connection)
      return {texts::kConnectionCreateFailed, texts::kCaptionTest};
    connection->put_CursorLocation(3);
    if (!values.provider.empty()) connection->put_Provider(values.provider);
    if (!values.connection_string.empty()) connection->put_ConnectionString(values.connection_string);
    if (!values.timeout_text.empty())
      connection->put_ConnectionTimeout(static_cast<long>(LeadingUnsigned(values.timeout_text)));
    if (!ado::Failed(connection->Open({}, {}, {}, -1))) result.text = texts::kConnectionTestSucceeded;
  } catch (const ado::ComError& error) {
    result.text = error.ErrorMessage();
  }
  try {
    if (connection && connection->State() != ado::kStateClosed) connection->Close();
  } catch (const ado::ComError&) {
    // the connection is released below either way
  }
  return result;
}

}  // namespace tolmara::console
