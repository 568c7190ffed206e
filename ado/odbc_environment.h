// The process's one ODBC environment. The driver manager's connection pooling
// stays off: the module keeps its own connection open, and a connection it gives
// up must really end, so that the next one sees a SQLite file replaced meanwhile.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <string>

namespace tolmara::ado {

// Null when the driver manager cannot be used.
SQLHENV SharedOdbcEnvironment();

// The driver's diagnostic records of HANDLE, joined for a log or a message.
std::string OdbcDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle);

}  // namespace tolmara::ado
