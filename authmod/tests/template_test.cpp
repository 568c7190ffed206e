// The console's "MySQL" and "PostgreSQL" templates, with the test servers' address
// and account filled in, open through the ADO layer against the private servers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "ado/object_factory.h"
#include "runtime/vantrel.h"
#include "testsupport/database_servers.h"
#include "testsupport/test_support.h"

namespace tolmara::ado {
namespace {

// CONNECTION_STRING with the value of each of KEYS replaced; every key must be there.
std::string WithValues(std::string connection_string, const std::vector<std::pair<std::string, std::string>>& keys) {
  for (const auto& [key, value] : keys) {
    const size_t at = (";" + connection_string).find(";" + key + "=");
    if (at == std::string::npos) throw std::runtime_error(key + " missing from " + connection_string);
    const size_t begin = at + key.size() + 1, end = connection_string.find(';', begin);
    connection_string.replace(begin, (end == std::string::npos ? connection_string.size() : end) - begin, value);
  }
  return connection_string;
}

// The template SECTION, with SERVER's port, database and account put in under
// the driver's own KEYS for them, opens; QUERY then names the database.
void ExpectTemplateOpens(const char* section, const char* provider_expected, tolmara::testing::DatabaseServer& server,
                         const char* user_key, const char* query) {
  const std::string templates = tolmara::testing::StagePath("AdoCfgTemp.ini");
  char provider[1024] = {}, connection_string[1024] = {};
  ASSERT_GT(config_file_get(templates.c_str(), section, "Provider", provider), 0) << section;
  ASSERT_GT(config_file_get(templates.c_str(), section, "ConnectionString", connection_string), 0) << section;
  EXPECT_STREQ(provider, provider_expected);

  std::unique_ptr<Connection> connection = OdbcObjectFactory().CreateConnection(kConnectionProgId);
  connection->put_Provider(provider);
  connection->put_ConnectionString(WithValues(connection_string, {{"Port", std::to_string(server.port())},
                                                                  {"Database", server.kDatabase},
                                                                  {user_key, server.kUser},
                                                                  {"Password", server.kPassword}}));
  try {
    connection->Open();
  } catch (const ComError& error) {
    FAIL() << section << ": " << error.ErrorMessage() << ": " << error.Description();
  }
  std::unique_ptr<Recordset> recordset = OdbcObjectFactory().CreateRecordset(kRecordsetProgId);
  recordset->Open(query, connection.get(), kOpenDynamic, kLockOptimistic, kCommandText);
  EXPECT_EQ(recordset->Collect(0).ToText(), server.kDatabase);
  recordset->Close();
  connection->Close();
}

TEST(ConnectionTemplateTest, MySqlTemplateOpensAgainstMariaDb) {
  tolmara::testing::DatabaseServer& server = tolmara::testing::SharedMariaDb();
  TOLMARA_REQUIRE_SERVER(server);
  ExpectTemplateOpens("MySQL", "MariaDB Unicode", server, "User", "select database()");
}

TEST(ConnectionTemplateTest, PostgreSqlTemplateOpensAgainstPostgreSql) {
  tolmara::testing::DatabaseServer& server = tolmara::testing::SharedPostgreSql();
  TOLMARA_REQUIRE_SERVER(server);
  ExpectTemplateOpens("PostgreSQL", "PostgreSQL Unicode", server, "Username", "select current_database()");
}

}  // namespace
}  // namespace tolmara::ado
