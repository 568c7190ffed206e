// "ADODB.Command" with Prepared set: one statement compiled once on an open
// connection and run again and again with its one parameter bound anew.
#pragma once
#include <sql.h>

#include <string>

#include "ado/com_error.h"
#include "ado/connection.h"

namespace tolmara::ado {

class Command {
 public:
  // Prepares TEXT, whose one '?' marker takes the parameter of each run (unless
  // it has no PARAMETER), on the open CONNECTION, with a statement time-out of
  // TIMEOUT_SECONDS where the driver keeps one (0: none). Raises kStatementRefused
  // with the driver's words when the database refuses it. The command must not
  // outlive the connection's open.
  Command(Connection& connection, const std::string& text, long timeout_seconds, bool parameter = true);
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Runs the statement with PARAMETER bound: the text travels apart from the
  // statement, so nothing in it can change what the statement selects. The
  // result is read through a Recordset opened on this command.
  SQLHSTMT Execute(const std::string& parameter);
  // Ends the result of the last run; the statement stays compiled.
  void CloseResult();
  // The columns of its result, asked of the driver once.
  SQLSMALLINT ColumnCount();

 private:
  SQLHSTMT statement_ = SQL_NULL_HSTMT;
  std::string parameter_;  // bound by address: it must stay where it is during a run
  SQLLEN parameter_length_ = 0;
  SQLSMALLINT columns_ = -1;  // not asked yet
};

}  // namespace tolmara::ado
