// The ADO-shaped layer against a real SQLite file through unixODBC.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "ado/object_factory.h"
#include "testsupport/test_support.h"

namespace tolmara::ado {
namespace {

using tolmara::testing::TempDir;

// The error BODY raised, or a ComError of S_OK when it raised none.
template <typename Body>
ComError RaisedBy(Body body) {
  // Success comes back as a ComError carrying S_OK, so one comparison of Error() covers both
  // outcomes.
  try {
    body();
    return ComError(S_OK);
  } catch (const ComError& error) {
    return error;
  }
}

// Each test gets a fresh temporary directory and database with two rows: alice, whose note is
// NULL, and bob, whose note is 10000 characters long.
class AdoSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Bob's note is longer than one 512-byte piece, so reading it takes many SQLGetData calls,
    // which is what checks that long values come back whole.
    tolmara::testing::CreateSqliteDatabase(
        database_, "create table users (name text, pass text, mobile integer, note text);"
                   "insert into users values ('alice', 'secret', 13800138000, NULL);"
                   "insert into users values ('bob', 'b', 1, '" + std::string(10000, 'n') + "');");
  }

  std::unique_ptr<Connection> OpenConnection() {
    std::unique_ptr<Connection> connection = OdbcObjectFactory().CreateConnection(kConnectionProgId);
    // "SQLite3" is not MSDASQL, so Open puts DRIVER={SQLite3}; in front of the string unless the
    // string already names a DRIVER or DSN.
    connection->put_Provider("SQLite3");
    connection->put_ConnectionString(tolmara::testing::SqliteConnectionString(database_));
    connection->put_ConnectionTimeout(5);
    // A failed open is recorded instead of escaping the helper, and the driver's words go into the
    // test's failure message.
    const ComError opened = RaisedBy([&] { connection->Open(); });
    EXPECT_EQ(opened.Error(), S_OK) << opened.Description();
    return connection;
  }

  // The first column of the first row, or the code raised on the way.
  std::pair<HRESULT, Variant> Query(Connection* connection, const std::string& statement) {
    // The factory path is used here and a direct construction in the other overload, so both ways
    // of making a Recordset are exercised.
    std::unique_ptr<Recordset> recordset = OdbcObjectFactory().CreateRecordset(kRecordsetProgId);
    try {
      // The cursor, lock and option values are accepted and otherwise ignored by Open.
      recordset->Open(statement, connection, kOpenDynamic, kLockOptimistic, kCommandText);
      Variant value = recordset->Collect(0);
      recordset->Close();
      return {S_OK, value};
    } catch (const ComError& error) {
      // On failure the value is NULL, so callers look at first before they look at second.
      return {error.Error(), Variant::Null()};
    }
  }

  // The same with the statement's '?' markers bound to PARAMETERS.
  std::pair<HRESULT, Variant> Query(Connection* connection, const std::string& statement,
                                    const std::vector<std::string>& parameters) {
    Recordset recordset;
    try {
      recordset.Open(statement, parameters, connection, kOpenDynamic, kLockOptimistic, kCommandText);
      Variant value = recordset.Collect(0);
      recordset.Close();
      return {S_OK, value};
    } catch (const ComError& error) {
      return {error.Error(), Variant::Null()};
    }
  }

  TempDir dir_;
  // database_ is built from dir_, so dir_ must stay declared above it: members are initialized in
  // the order they are declared.
  std::string database_ = dir_.File("users.db");
};

TEST_F(AdoSqliteTest, ReadsTextNumbersAndNullsOfTheFirstRow) {
  auto connection = OpenConnection();
  EXPECT_EQ(connection->State(), kStateOpen);
  EXPECT_EQ(Query(connection.get(), "select pass from users where name='alice'").second.ToText(), "secret");
  EXPECT_EQ(Query(connection.get(), "select mobile from users where name='alice'").second.ToText(), "13800138000");
  // Ordered by name, alice's row comes first, so the value read is still "secret".
  EXPECT_EQ(Query(connection.get(), "select pass from users order by name").second.ToText(), "secret");
  const Variant null_value = Query(connection.get(), "select note from users where name='alice'").second;
  EXPECT_TRUE(null_value.IsNull());
  try {
    null_value.ToText();
    ADD_FAILURE() << "a NULL value has no text";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Error(), DISP_E_TYPEMISMATCH);
  }
  // This only passes if ReadColumn joins all the pieces of the value.
  EXPECT_EQ(Query(connection.get(), "select note from users where name='bob'").second.ToText(),
            std::string(10000, 'n'))
      << "long values come back whole";
  connection->Close();
  EXPECT_EQ(connection->State(), kStateClosed);
}

TEST_F(AdoSqliteTest, FailuresRaiseTheirCodes) {
  auto connection = OpenConnection();
  // The statement runs, but with no row Collect raises kNoCurrentRecord; Open itself does not
  // raise.
  EXPECT_EQ(Query(connection.get(), "select pass from users where name='nobody'").first, kNoCurrentRecord);
  // The malformed statement is refused at SQLExecDirect, which frees the handle and raises
  // kStatementRefused.
  EXPECT_EQ(Query(connection.get(), "select  from users where name='alice'").first, kStatementRefused);
  EXPECT_EQ(Query(connection.get(), "select pass from missing_table").first, kStatementRefused);
  // A null connection is caught in AllocateStatement before the driver is called at all.
  EXPECT_EQ(Query(nullptr, "select 1").first, E_POINTER);

  Recordset never_opened;
  // Close on a recordset that never opened raises kObjectClosed.
  EXPECT_THROW(never_opened.Close(), ComError);
  connection->Close();
  // Once the connection is closed, AllocateStatement raises kObjectClosed before it asks for a
  // handle.
  EXPECT_EQ(Query(connection.get(), "select 1").first, kObjectClosed);
  try {
    connection->Close();
    ADD_FAILURE() << "closing a closed connection raises";
  } catch (const ComError& error) {
    EXPECT_EQ(error.Error(), kObjectClosed);
  }
}

// A failed Open leaves the object closed and able to open again with the same properties.
TEST_F(AdoSqliteTest, MissingDatabaseFailsToOpenAndTheSameObjectOpensLater) {
  const std::string later = dir_.File("later.db");
  std::unique_ptr<Connection> connection = OdbcObjectFactory().CreateConnection(kConnectionProgId);
  connection->put_Provider("SQLite3");
  connection->put_ConnectionString(tolmara::testing::SqliteConnectionString(later));
  const ComError missing = RaisedBy([&] { connection->Open(); });
  EXPECT_EQ(missing.Error(), E_FAIL);
  // Open passes the driver's diagnostics along as the description, separate from the code.
  EXPECT_FALSE(missing.Description().empty()) << "the driver's words travel with the error";
  EXPECT_EQ(connection->State(), kStateClosed);
  tolmara::testing::CreateSqliteDatabase(later, "create table t (v text); insert into t values ('x');");
  const ComError opened = RaisedBy([&] { connection->Open(); });
  ASSERT_EQ(opened.Error(), S_OK) << opened.Description();
  // A second Open on an open connection raises kObjectOpen and does not reconnect.
  EXPECT_EQ(RaisedBy([&] { connection->Open(); }).Error(), kObjectOpen);
  EXPECT_EQ(Query(connection.get(), "select v from t").second.ToText(), "x");
}

TEST_F(AdoSqliteTest, AnOverLongConnectionStringFailsToOpenWithoutHarm) {
  // The lengths run 1013, 1024 and 5000. The string names DRIVER itself and no user or password is
  // added, so the length checked in Open is exactly this one: 1013 opens, and 1024 and 5000 raise
  // E_FAIL before the driver manager is called.
  for (size_t length : {kMaxOdbcConnectionString - 10, kMaxOdbcConnectionString + 1, size_t(5000)}) {
    std::unique_ptr<Connection> connection = OdbcObjectFactory().CreateConnection(kConnectionProgId);
    connection->put_Provider("SQLite3");
    const std::string prefix = "DRIVER={SQLite3};Database=" + database_ + ";NoCreat=1;X=";
    // The x's pad the string to exactly length bytes.
    connection->put_ConnectionString(prefix + std::string(length - prefix.size(), 'x'));
    const HRESULT expected = length <= kMaxOdbcConnectionString ? S_OK : E_FAIL;
    EXPECT_EQ(RaisedBy([&] { connection->Open(); }).Error(), expected) << length;
  }
}

TEST_F(AdoSqliteTest, BoundParametersAreComparedAsTheyAreAndNeverReadAsSql) {
  auto connection = OpenConnection();
  const std::string select = "select pass from users where name=?";
  EXPECT_EQ(Query(connection.get(), select, {"alice"}).second.ToText(), "secret");
  // Each name is bound as plain text and compared as it is; none of them equals a stored name, so
  // every query ends in kNoCurrentRecord.
  const std::string names[] = {"' or '1'='1", "alice'--", "alice' or name='bob", "alice\\", "", "%",
                               std::string("alice\0x", 7), std::string(5000, 'a')};
  for (const std::string& name : names)
    EXPECT_EQ(Query(connection.get(), select, {name}).first, kNoCurrentRecord) << name;
  // The markers take the parameters in order: the name first, then the password.
  EXPECT_EQ(Query(connection.get(), "select pass from users where name=? and pass=?", {"bob", "b"}).second.ToText(),
            "b");
  EXPECT_EQ(Query(connection.get(), "select pass from users where name=?", {"alice"}).second.ToText(), "secret")
      << "the statement prepared again works the same";
  // With parameters, the malformed statement is refused at SQLPrepare instead of at execute.
  EXPECT_EQ(Query(connection.get(), "select  from users where name=?", {"alice"}).first, kStatementRefused);
  EXPECT_EQ(Query(nullptr, select, {"alice"}).first, E_POINTER);
}

// Workers on connections of their own would otherwise queue for SQLite's one
// process-wide lock around its allocation counts. This program, like the daemon,
// is not linked to SQLite: the library arrives with the layer or the driver.
TEST_F(AdoSqliteTest, SqliteUnderTheDriverKeepsNoAllocationCounts) {
  auto connection = OpenConnection();
  EXPECT_EQ(Query(connection.get(), "select pass from users where name='alice'").second.ToText(), "secret");
  // RTLD_NOLOAD finds the library only if it is already loaded; it never loads it itself.
  void* sqlite = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(sqlite, nullptr) << "the driver runs on the system's SQLite";
  const auto memory_used = reinterpret_cast<long long (*)()>(dlsym(sqlite, "sqlite3_memory_used"));
  ASSERT_NE(memory_used, nullptr);
  // With the counts off, SQLite tracks no memory use, so the figure stays 0 even after a query.
  EXPECT_EQ(memory_used(), 0) << "counted, so every allocation took the process-wide lock";
  // This drops the reference that the successful RTLD_NOLOAD lookup took.
  dlclose(sqlite);
  connection->Close();
}

TEST_F(AdoSqliteTest, FactoryKnowsOnlyTheTwoNames) {
  // The factory knows only the Connection and Recordset names, so "ADODB.Command" is refused with
  // REGDB_E_CLASSNOTREG.
  EXPECT_EQ(RaisedBy([] { OdbcObjectFactory().CreateConnection("ADODB.Command"); }).Error(), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(RaisedBy([] { OdbcObjectFactory().CreateRecordset("ADODB.Connection"); }).Error(), REGDB_E_CLASSNOTREG);
}

}  // namespace
}  // namespace tolmara::ado
