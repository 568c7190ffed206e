#include "ado/command.h"

#include <sqlext.h>

#include <cstdint>

#include "ado/odbc_environment.h"

namespace tolmara::ado {
namespace {

// The longest name a run binds; the column size the driver is told at the bind.
constexpr SQLULEN kParameterColumnSize = 1024;

[[noreturn]] void Refuse(SQLHSTMT statement) {
  std::string diagnostics = OdbcDiagnostics(SQL_HANDLE_STMT, statement);
  throw ComError(kStatementRefused, diagnostics);
}

}  // namespace

Command::Command(Connection& connection, const std::string& text, long timeout_seconds, bool parameter) {
  if (connection.State() != kStateOpen) throw ComError(kObjectClosed);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &statement_)))
    throw ComError(E_FAIL, OdbcDiagnostics(SQL_HANDLE_DBC, connection.handle()));
  try {
    // Drivers that keep no time-out refuse the attribute; the daemon's own deadline covers them.
    if (timeout_seconds > 0)
      SQLSetStmtAttr(statement_, SQL_ATTR_QUERY_TIMEOUT,
                     reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(timeout_seconds)), SQL_IS_UINTEGER);
    std::string statement_text = text;
    if (!SQL_SUCCEEDED(SQLPrepare(statement_, reinterpret_cast<SQLCHAR*>(statement_text.data()), SQL_NTS)))
      Refuse(statement_);
    parameter_.reserve(kParameterColumnSize);
    if (parameter && !SQL_SUCCEEDED(SQLBindParameter(statement_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                        kParameterColumnSize, 0, parameter_.data(), 0, &parameter_length_)))
      Refuse(statement_);
  } catch (...) {
    SQLFreeHandle(SQL_HANDLE_STMT, statement_);
    throw;
  }
}

Command::~Command() { SQLFreeHandle(SQL_HANDLE_STMT, statement_); }

SQLHSTMT Command::Execute(const std::string& parameter) {
  if (parameter.size() > kParameterColumnSize) throw ComError(E_INVALIDARG, "parameter longer than its column");
  // The buffer was reserved at the bind and never grows past it, so its address holds.
  parameter_.assign(parameter);
  parameter_length_ = static_cast<SQLLEN>(parameter_.size());
  const SQLRETURN result = SQLExecute(statement_);
  if (!SQL_SUCCEEDED(result) && result != SQL_NO_DATA) {
    std::string diagnostics = OdbcDiagnostics(SQL_HANDLE_STMT, statement_);
    SQLFreeStmt(statement_, SQL_CLOSE);
    throw ComError(kStatementRefused, diagnostics);
  }
  return statement_;
}

void Command::CloseResult() { SQLFreeStmt(statement_, SQL_CLOSE); }

SQLSMALLINT Command::ColumnCount() {
  if (columns_ < 0 && !SQL_SUCCEEDED(SQLNumResultCols(statement_, &columns_))) {
    columns_ = -1;
    throw ComError(E_FAIL, OdbcDiagnostics(SQL_HANDLE_STMT, statement_));
  }
  return columns_;
}

}  // namespace tolmara::ado
