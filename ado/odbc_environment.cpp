/*
 * Builds the process's single ODBC environment on first use, and joins a handle's diagnostic
 * records into one line of text.
 */
#include "ado/odbc_environment.h"

#include "ado/embedded_sqlite.h"

namespace tolmara::ado {
namespace {

SQLHENV MakeEnvironment() {
  // This runs before the environment exists, and so before any driver can load SQLite; the setting
  // counts only before SQLite's first use.
  TurnOffSqliteAllocationCounts();
  SQLHENV environment = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) return SQL_NULL_HENV;
  SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  return environment;
}

}  // namespace

SQLHENV SharedOdbcEnvironment() {
  // Initialized once, under the language's rules for local statics. A failed allocation is kept as
  // null as well, so it is never retried.
  static const SQLHENV environment = MakeEnvironment();  // lives as long as the process
  return environment;
}

std::string OdbcDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) {
  std::string text;
  SQLCHAR state[6], message[1024];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  // Records are numbered from 1. The loop stops at the first record the driver cannot return, and
  // two records come out as "STATE: text; STATE: text".
  for (SQLSMALLINT record = 1;
       SQL_SUCCEEDED(SQLGetDiagRec(handle_type, handle, record, state, &native, message, sizeof message, &length));
       ++record) {
    if (!text.empty()) text += "; ";
    text += reinterpret_cast<char*>(state);
    text += ": ";
    text += reinterpret_cast<char*>(message);
  }
  return text;
}

}  // namespace tolmara::ado
