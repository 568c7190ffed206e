/*
 * Gives out Connection and Recordset objects by programmatic identifier, on top of the process's
 * shared ODBC environment. Only a Connection needs anything from the driver manager when it is
 * created: a fresh connection handle on that environment, which the new Connection then owns and
 * frees.
 */
#include "ado/object_factory.h"

#include <sqlext.h>

#include "ado/odbc_environment.h"

namespace tolmara::ado {
namespace {

class OdbcFactory : public ObjectFactory {
 public:
  std::unique_ptr<Connection> CreateConnection(const std::string& prog_id) override {
    if (prog_id != kConnectionProgId) throw ComError(REGDB_E_CLASSNOTREG);
    SQLHENV environment = SharedOdbcEnvironment();
    // The environment is made once per process, so a failed setup gives null here on every later
    // call too.
    if (environment == SQL_NULL_HENV) throw ComError(E_FAIL, "the ODBC driver manager cannot be used");
    SQLHDBC handle = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &handle)))
      throw ComError(E_FAIL, OdbcDiagnostics(SQL_HANDLE_ENV, environment));
    return std::make_unique<Connection>(handle);
  }

  std::unique_ptr<Recordset> CreateRecordset(const std::string& prog_id) override {
    if (prog_id != kRecordsetProgId) throw ComError(REGDB_E_CLASSNOTREG);
    return std::make_unique<Recordset>();
  }
};

}  // namespace

ObjectFactory& OdbcObjectFactory() {
  // A function-local static: built on the first call, shared after that, and holding no state of
  // its own.
  static OdbcFactory factory;
  return factory;
}

}  // namespace tolmara::ado
