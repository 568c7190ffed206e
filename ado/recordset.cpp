/*
 * Runs one statement and reads its first row, column by column, through ODBC. Each Open gets an
 * executed statement handle, either allocated here or borrowed from a prepared Command, and hands
 * it to TakeResult, which fetches the first row. Collect then reads columns on demand through
 * ReadColumn and keeps each value it has read. Close or the destructor releases the handle; a
 * borrowed handle is only closed, because its Command frees it.
 */
#include "ado/recordset.h"

#include <cctype>

#include <sqlext.h>

#include "ado/odbc_environment.h"

namespace tolmara::ado {

const std::string& Variant::ToText() const {
  // Both kNull and kBytes raise here; only a text value converts.
  if (kind_ != Kind::kText) throw ComError(DISP_E_TYPEMISMATCH);
  return value_;
}

Recordset::~Recordset() {
  if (statement_ == SQL_NULL_HSTMT) return;
  // A Command's statement is only closed here; the Command frees it in its own destructor.
  if (command_ != nullptr) command_->CloseResult();
  else SQLFreeHandle(SQL_HANDLE_STMT, statement_);
}

namespace {

SQLHSTMT AllocateStatement(Connection* connection) {
  if (connection == nullptr) throw ComError(E_POINTER);
  if (connection->State() != kStateOpen) throw ComError(kObjectClosed);
  SQLHSTMT statement = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection->handle(), &statement)))
    throw ComError(E_FAIL, OdbcDiagnostics(SQL_HANDLE_DBC, connection->handle()));
  return statement;
}

// Frees STATEMENT and raises the refusal with what the driver said.
[[noreturn]] void Refuse(SQLHSTMT statement) {
  std::string diagnostics = OdbcDiagnostics(SQL_HANDLE_STMT, statement);
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
  throw ComError(kStatementRefused, diagnostics);
}

// An update or delete that touches no rows returns SQL_NO_DATA, so that result still counts as
// run.
bool Executed(SQLRETURN result) { return SQL_SUCCEEDED(result) || result == SQL_NO_DATA; }

SQLSMALLINT ColumnsOf(SQLHSTMT statement) {
  SQLSMALLINT columns = 0;
  // A failed call leaves 0 columns, so TakeResult fetches nothing and Collect raises
  // kNoCurrentRecord.
  SQLNumResultCols(statement, &columns);
  return columns;
}

}  // namespace

void Recordset::Open(const std::string& source, Connection* active_connection, int, int, int) {
  // An open recordset must be closed before it can be opened again.
  if (statement_ != SQL_NULL_HSTMT) throw ComError(kObjectOpen);
  SQLHSTMT statement = AllocateStatement(active_connection);
  std::string text = source;
  if (!Executed(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS))) Refuse(statement);
  TakeResult(statement, ColumnsOf(statement));
}

void Recordset::Open(const std::string& source, const std::vector<std::string>& parameters,
                     Connection* active_connection, int, int, int) {
  if (statement_ != SQL_NULL_HSTMT) throw ComError(kObjectOpen);
  SQLHSTMT statement = AllocateStatement(active_connection);
  std::string text = source;
  if (!SQL_SUCCEEDED(SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS))) Refuse(statement);
  // The driver reads each length through its address at SQLExecute. So lengths is sized once,
  // before any bind, never grows, and lives until the execute has returned.
  std::vector<SQLLEN> lengths(parameters.size());
  for (size_t n = 0; n < parameters.size(); ++n) {
    lengths[n] = static_cast<SQLLEN>(parameters[n].size());
    // An empty text is bound with column size 1 and length 0.
    const SQLULEN column_size = parameters[n].empty() ? 1 : parameters[n].size();
    const SQLRETURN bound = SQLBindParameter(statement, static_cast<SQLUSMALLINT>(n + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                             SQL_VARCHAR, column_size, 0, const_cast<char*>(parameters[n].data()),
                                             lengths[n], &lengths[n]);
    if (!SQL_SUCCEEDED(bound)) Refuse(statement);
  }
  if (!Executed(SQLExecute(statement))) Refuse(statement);
  TakeResult(statement, ColumnsOf(statement));
}

void Recordset::Open(Command& command, const std::string& parameter) {
  if (statement_ != SQL_NULL_HSTMT) throw ComError(kObjectOpen);
  SQLHSTMT statement = command.Execute(parameter);
  // From here on, the result belongs to this recordset. If counting the columns fails, the result
  // is handed back closed and the recordset stays closed.
  command_ = &command;
  SQLSMALLINT columns = 0;
  try {
    columns = command.ColumnCount();
  } catch (const ComError&) {
    command_ = nullptr;
    command.CloseResult();
    throw;
  }
  TakeResult(statement, columns);
}

void Recordset::TakeResult(SQLHSTMT statement, SQLSMALLINT columns) {
  // The statement is stored before the fetch, so if the fetch fails, Close or the destructor still
  // releases it.
  statement_ = statement;
  column_count_ = columns;
  read_.clear();
  read_.reserve(static_cast<size_t>(columns));  // Collect's references stay where they are
  // A result with no columns, such as an insert's, has nothing to fetch: has_row_ ends false and
  // no error is raised.
  const SQLRETURN fetched = columns > 0 ? SQLFetch(statement) : SQL_NO_DATA;
  has_row_ = SQL_SUCCEEDED(fetched);
  // A connection lost while the row comes is a failure, not a missing row.
  if (!has_row_ && fetched != SQL_NO_DATA) throw ComError(E_FAIL, OdbcDiagnostics(SQL_HANDLE_STMT, statement));
}

const Variant& Recordset::Collect(int index) {
  if (statement_ == SQL_NULL_HSTMT) throw ComError(kObjectClosed);
  if (!has_row_) throw ComError(kNoCurrentRecord);
  if (index < 0 || index >= column_count_) throw ComError(kItemNotFound);
  // Each column is read from the driver at most once; asking for the same index again returns the
  // kept value.
  for (const auto& [read_index, value] : read_)
    if (read_index == index) return value;
  // read_ was reserved for every column, so this emplace never moves earlier entries and
  // references already handed out stay valid.
  return read_.emplace_back(index, ReadColumn(index)).second;
}

namespace {

// True for a column of bytes. SQLite's driver calls a BLOB column text, but
// its type name still says what it holds.
bool IsBinaryColumn(SQLHSTMT statement, SQLUSMALLINT column) {
  SQLLEN type = SQL_UNKNOWN_TYPE;
  // Should this call fail, type stays SQL_UNKNOWN_TYPE and the type name alone decides.
  SQLColAttribute(statement, column, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type);
  if (type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY) return true;
  char name[64] = {};
  SQLSMALLINT name_length = 0;
  SQLColAttribute(statement, column, SQL_DESC_TYPE_NAME, name, sizeof name, &name_length, nullptr);
  std::string lower(name);
  // The name is lowered first, so "BLOB" and "LongBinary" both match.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("blob") != std::string::npos || lower.find("binary") != std::string::npos ||
         lower == "bytea" || lower == "image";
}

}  // namespace

// Reads the column in pieces until the driver reports no more: no value is cut.
// A binary column is read as its bytes, not as the driver's text for them.
Variant Recordset::ReadColumn(int index) {
  // ODBC numbers columns from 1, while Collect counts from 0.
  const auto column = static_cast<SQLUSMALLINT>(index + 1);
  const bool binary = IsBinaryColumn(statement_, column);
  const SQLSMALLINT as = binary ? SQL_C_BINARY : SQL_C_CHAR;
  // The driver ends each text piece with a NUL, so a full text piece carries 511 bytes; a binary
  // piece carries all 512.
  const size_t terminator = binary ? 0 : 1;
  std::string value;
  char piece[512];
  for (;;) {
    SQLLEN length = 0;
    const SQLRETURN result = SQLGetData(statement_, column, as, piece, sizeof piece, &length);
    if (result == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(result)) throw ComError(E_FAIL, OdbcDiagnostics(SQL_HANDLE_STMT, statement_));
    if (length == SQL_NULL_DATA) return Variant::Null();
    // A length above what fits means more is still to come. For example, a 10000-character text
    // comes back as 19 cut pieces of 511 bytes (9709 bytes), then a last piece of length 291 that
    // returns SQL_SUCCESS.
    const bool cut = length == SQL_NO_TOTAL || length > static_cast<SQLLEN>(sizeof piece - terminator);
    value.append(piece, cut ? sizeof piece - terminator : static_cast<size_t>(length));
    if (result == SQL_SUCCESS) break;
  }
  return binary ? Variant::Bytes(std::move(value)) : Variant::Text(std::move(value));
}

void Recordset::Close() {
  if (statement_ == SQL_NULL_HSTMT) throw ComError(kObjectClosed);
  if (command_ != nullptr) command_->CloseResult();
  else SQLFreeHandle(SQL_HANDLE_STMT, statement_);
  // Every field is reset, so the same recordset can be opened again afterwards.
  statement_ = SQL_NULL_HSTMT;
  command_ = nullptr;
  has_row_ = false;
  read_.clear();
}

}  // namespace tolmara::ado
