/*
 * Implements the ADO object factory over ODBC. Each name creates exactly one kind of object: a
 * connection wraps a new ODBC connection handle allocated from the shared environment, and a
 * recordset is default-constructed. The single factory is a function-local static.
 */
#include "platform/ado/object_factory.h"

#include <sqlext.h>

#include "platform/ado/odbc_environment.h"

namespace tolmara::ado {
namespace {

class OdbcFactory : public ObjectFactory {
 public:
  HRESULT CreateConnection(const std::string& prog_id, std::unique_ptr<Connection>* object) override {
    // An unknown name gives the code COM uses for an unregistered class, and the object is left
    // untouched.
    if (prog_id != kConnectionProgId) return REGDB_E_CLASSNOTREG;
    SQLHENV environment = SharedOdbcEnvironment();
    // A driver manager that could not give an environment fails every connection with E_FAIL.
    if (environment == SQL_NULL_HENV) return E_FAIL;
    SQLHDBC handle = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &handle))) return E_FAIL;
    *object = std::make_unique<Connection>(handle);
    return S_OK;
  }

  HRESULT CreateRecordset(const std::string& prog_id, std::unique_ptr<Recordset>* object) override {
    if (prog_id != kRecordsetProgId) return REGDB_E_CLASSNOTREG;
    *object = std::make_unique<Recordset>();
    return S_OK;
  }
};

}  // namespace

ObjectFactory& OdbcObjectFactory() {
  // Built on first use and shared by every caller for the life of the process.
  static OdbcFactory factory;
  return factory;
}

}  // namespace tolmara::ado
