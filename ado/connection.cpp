#include "ado/connection.h"

#include <sqlext.h>
#include <strings.h>

#include <cstdint>

#include "ado/odbc_environment.h"
#include "runtime/blanks.h"

namespace tolmara::ado {
namespace {

// True when one of the string's "key=value" attributes has the key DRIVER or DSN.
bool NamesDriverOrDsn(const std::string& connection_string) {
  size_t start = 0;
  while (start <= connection_string.size()) {
    size_t end = connection_string.find(';', start);
    if (end == std::string::npos) end = connection_string.size();
    const std::string attribute = connection_string.substr(start, end - start);
    const size_t equals = attribute.find('=');
    if (equals != std::string::npos) {
      const std::string key(runtime::TrimBlanks(std::string_view(attribute).substr(0, equals), " \t"));
      if (::strcasecmp(key.c_str(), "DRIVER") == 0 || ::strcasecmp(key.c_str(), "DSN") == 0) return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string OdbcConnectionString(const std::string& provider, const std::string& connection_string) {
  if (provider.empty() || ::strncasecmp(provider.c_str(), "MSDASQL", 7) == 0) return connection_string;
  if (NamesDriverOrDsn(connection_string)) return connection_string;
  return "DRIVER={" + provider + "};" + connection_string;
}

Connection::~Connection() {
  if (open_) SQLDisconnect(handle_);
  SQLFreeHandle(SQL_HANDLE_DBC, handle_);
}

void Connection::Open(const std::string& connection_string, const std::string& user, const std::string& password,
                      long options) {
  if (open_) throw ComError(kObjectOpen);
  std::string text = OdbcConnectionString(provider_, connection_string.empty() ? connection_string_ : connection_string);
  if (!user.empty()) text += ";UID=" + user;
  if (!password.empty()) text += ";PWD=" + password;
  // The driver manager copies the string into a 1024-byte buffer when pooling;
  // a longer one would abort the whole process instead of failing this open.
  if (text.size() > kMaxOdbcConnectionString)
    throw ComError(E_FAIL, "connection string longer than " + std::to_string(kMaxOdbcConnectionString) + " bytes");
  // The handle keeps the attribute across opens; every call into the driver
  // manager takes its process-wide locks, so it is set only when it changed.
  const long login_timeout = timeout_seconds_ < 0 ? 0 : timeout_seconds_;
  if (login_timeout != applied_login_timeout_ &&
      SQL_SUCCEEDED(SQLSetConnectAttr(handle_, SQL_ATTR_LOGIN_TIMEOUT,
                                      reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(login_timeout)),
                                      SQL_IS_UINTEGER)))
    applied_login_timeout_ = login_timeout;
  SQLCHAR completed[1024];
  SQLSMALLINT completed_length = 0;
  const SQLRETURN result =
      SQLDriverConnect(handle_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                       completed, sizeof completed, &completed_length, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(result)) throw ComError(E_FAIL, OdbcDiagnostics(SQL_HANDLE_DBC, handle_));
  open_ = true;
}

// A connection the driver will not disconnect stays open: its handle is still in use.
void Connection::Close() {
  if (!open_) throw ComError(kObjectClosed);
  if (!SQL_SUCCEEDED(SQLDisconnect(handle_))) throw ComError(E_FAIL, OdbcDiagnostics(SQL_HANDLE_DBC, handle_));
  open_ = false;
}

bool Connection::Lost() const {
  if (!open_) return false;
  SQLUINTEGER dead = SQL_CD_FALSE;
  return SQL_SUCCEEDED(SQLGetConnectAttr(handle_, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)) &&
         dead == SQL_CD_TRUE;
}

}  // namespace tolmara::ado

namespace tolmara::ado {

std::string Connection::DbmsName() const {
  if (!open_) return {};
  char name[128] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfo(handle_, SQL_DBMS_NAME, name, sizeof name, &length))) return {};
  return name;
}

}  // namespace tolmara::ado
