/*
 * Checks the text ComErrorText gives for a code, what a ComError keeps, and how
 * OdbcConnectionString puts a provider in as the ODBC driver; each case table runs in a loop that
 * names its failing entry.
 */
#include <gtest/gtest.h>

#include "ado/com_error.h"
#include "ado/connection.h"

namespace tolmara::ado {
namespace {

// Codes from 0x80040201 up in the 0x8004 range read as IDispatch error numbers counted from 0x200:
// 0x80040E14 is 0xE14 (3604) less 512, giving #3092.
TEST(ComErrorTextTest, SystemTextElseInterfaceRangeElseUnknown) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0x80004003, "Invalid pointer"},
      {0x80004005, "Unspecified error"},
      {0x80070057, "The parameter is incorrect."},
      {0x8007000E, "Not enough storage is available to complete this operation."},
      {0x80020005, "Type mismatch."},
      {0x80040E14, "IDispatch error #3092"},
      {0x80040201, "IDispatch error #1"},
      {0x80040200, "Unknown error 0x80040200"},  // a difference of 0 has no number
      {0x800A0BCD, "Unknown error 0x800A0BCD"},
      {0x80050000, "Unknown error 0x80050000"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(ComErrorText(Code(code)), text) << std::hex << code;
}

TEST(ComErrorTextTest, ErrorKeepsItsCodeAndMessage) {
  const ComError error(kNoCurrentRecord, "driver words");
  EXPECT_EQ(error.Error(), kNoCurrentRecord);
  // The message comes from the code alone, not from the description the constructor was given.
  EXPECT_EQ(error.ErrorMessage(), "Unknown error 0x800A0BCD");
  EXPECT_EQ(&error.ErrorMessage(), &error.ErrorMessage()) << "worked out once";
  EXPECT_EQ(error.Description(), "driver words");
}

// An empty or MSDASQL provider leaves the string as it is; any other goes in front as DRIVER={...}
// unless the string already has a driver or dsn key, in any case and with spaces around the '=';
// "DSN" inside a value does not count.
TEST(OdbcConnectionStringTest, ProviderNamesTheDriverUnlessTheStringDoes) {
  const struct {
    const char* provider;
    const char* connection_string;
    const char* odbc;
  } cases[] = {
      {"", "DSN=users", "DSN=users"},
      {"MSDASQL", "DRIVER={SQLite3};Database=a.db", "DRIVER={SQLite3};Database=a.db"},
      {"MSDASQL.1", "Database=a.db", "Database=a.db"},
      {"SQLite3", "Database=a.db", "DRIVER={SQLite3};Database=a.db"},
      {"SQLOLEDB.1", "Data Source=db1;Initial Catalog=radius", "DRIVER={SQLOLEDB.1};Data Source=db1;Initial Catalog=radius"},
      {"SQLite3", "Database=a.db; driver = {Other}", "Database=a.db; driver = {Other}"},
      {"SQLite3", "dsn=users", "dsn=users"},
      {"SQLite3", "Database=DSN.db", "DRIVER={SQLite3};Database=DSN.db"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OdbcConnectionString(c.provider, c.connection_string), c.odbc) << c.provider << " " << c.connection_string;
}

}  // namespace
}  // namespace tolmara::ado
