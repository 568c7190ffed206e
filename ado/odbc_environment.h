// The process's one ODBC environment, with the driver manager's connection
// pooling turned on (ADO's session pooling does the same on its platform), so that
// an open and close per lookup stays cheap.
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
