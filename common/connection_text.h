// A connection string as it may be shown: in the module's log and by tolmarad --check.
#pragma once
#include <string>

namespace tolmara {

// CONNECTION as ODBC reads it, with the values of PWD and Password shown as ***.
std::string RedactedConnectionString(const std::string& connection);

}  // namespace tolmara
