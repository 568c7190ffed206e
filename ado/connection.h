// "ADODB.Connection": a connection to the user database through ODBC.
#pragma once
#include <sql.h>

#include <string>

#include "ado/com_error.h"

namespace tolmara::ado {

inline constexpr long kStateClosed = 0;
inline constexpr long kStateOpen = 1;

// The longest ODBC connection string the driver manager takes.
inline constexpr size_t kMaxOdbcConnectionString = 1023;

// The ODBC connection string for an ADO Provider and ConnectionString: the
// string unchanged for an empty or "MSDASQL" provider, else the provider named as
// the ODBC driver unless the string names a DRIVER or DSN itself.
std::string OdbcConnectionString(const std::string& provider, const std::string& connection_string);

class Connection {
 public:
  explicit Connection(SQLHDBC handle) : handle_(handle) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void put_Provider(const std::string& provider) { provider_ = provider; }
  const std::string& get_Provider() const { return provider_; }
  void put_ConnectionString(const std::string& text) { connection_string_ = text; }
  const std::string& get_ConnectionString() const { return connection_string_; }
  void put_ConnectionTimeout(long seconds) { timeout_seconds_ = seconds; }
  long get_ConnectionTimeout() const { return timeout_seconds_; }
  void put_CursorLocation(int location) { cursor_location_ = location; }  // kept; no effect
  int get_CursorLocation() const { return cursor_location_; }

  // Connects with the properties above; a non-empty argument replaces the
  // connection string, user and password are added when given. Raises ComError
  // (E_FAIL with the driver's words) when the connection cannot be made.
  void Open(const std::string& connection_string = {}, const std::string& user = {},
            const std::string& password = {}, long options = -1);
  long State() const { return open_ ? kStateOpen : kStateClosed; }
  // Raises ComError when the connection is not open or cannot be closed.
  void Close();
  // True when the driver reports the open connection as lost, as happens to a
  // kept connection whose server restarted since it was last used.
  bool Lost() const;
  // The database's product name as the driver gives it ("SQLite", "MySQL", ...); empty when closed.
  std::string DbmsName() const;

  SQLHDBC handle() const { return handle_; }

 private:
  SQLHDBC handle_;
  std::string provider_ = "MSDASQL";  // ADO's default: the string goes to ODBC unchanged
  std::string connection_string_;
  long timeout_seconds_ = 15;
  long applied_login_timeout_ = -1;  // none yet
  int cursor_location_ = 2;
  bool open_ = false;
};

}  // namespace tolmara::ado
