// "ADODB.Recordset": one statement's result, read from its first row.
#pragma once
#include <sql.h>

#include <string>
#include <vector>

#include "ado/com_error.h"
#include "ado/command.h"
#include "ado/connection.h"

namespace tolmara::ado {

// A column value as ADO hands it over: NULL, text (numbers as their decimal
// text), or the bytes of a binary column, which ADO holds as a byte array.
class Variant {
 public:
  static Variant Null() { return Variant(Kind::kNull, {}); }
  static Variant Text(std::string text) { return Variant(Kind::kText, std::move(text)); }
  static Variant Bytes(std::string bytes) { return Variant(Kind::kBytes, std::move(bytes)); }
  bool IsNull() const { return kind_ == Kind::kNull; }
  bool IsBinary() const { return kind_ == Kind::kBytes; }
  // Raises DISP_E_TYPEMISMATCH for a NULL value and for a byte array, as a
  // change of type to text does.
  const std::string& ToText() const;

 private:
  enum class Kind { kNull, kText, kBytes };
  Variant(Kind kind, std::string value) : kind_(kind), value_(std::move(value)) {}
  Kind kind_;
  std::string value_;
};

inline constexpr int kOpenDynamic = 2;
inline constexpr int kLockOptimistic = 3;
inline constexpr int kCommandText = 1;

class Recordset {
 public:
  Recordset() = default;
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  // Executes SOURCE on the open ACTIVE_CONNECTION and moves to the first row.
  // Cursor type, lock type and options are accepted as ADO takes them; a
  // forward read of the first row is all this layer offers.
  void Open(const std::string& source, Connection* active_connection, int cursor_type, int lock_type, int options);
  // The same for a SOURCE whose '?' markers take PARAMETERS in order, as ADO's
  // Command does: the texts travel apart from the statement (prepared, then
  // bound), so nothing in them can change what the statement selects.
  void Open(const std::string& source, const std::vector<std::string>& parameters, Connection* active_connection,
            int cursor_type, int lock_type, int options);
  // Runs the prepared COMMAND with PARAMETER and moves to the first row; Close
  // ends the result and leaves the command compiled for its next run.
  void Open(Command& command, const std::string& parameter);
  // The value of column INDEX (from 0) of the current row, whole at any length;
  // valid until the recordset moves on or closes.
  const Variant& Collect(int index);
  void Close();
  long State() const { return statement_ != SQL_NULL_HSTMT ? kStateOpen : kStateClosed; }

 private:
  Variant ReadColumn(int index);
  // Takes over STATEMENT, which has been executed, and moves to its first row.
  void TakeResult(SQLHSTMT statement, SQLSMALLINT columns);

  SQLHSTMT statement_ = SQL_NULL_HSTMT;
  Command* command_ = nullptr;  // the owner of statement_, when it is a prepared command's
  bool has_row_ = false;
  int column_count_ = 0;
  std::vector<std::pair<int, Variant>> read_;  // ODBC hands each column out once
};

}  // namespace tolmara::ado
