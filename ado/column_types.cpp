/*
 * Decides whether a result column holds bytes. It asks the driver for the column's concise SQL
 * type first. When that type is not binary, it looks at the driver's type name without regard to
 * case.
 */
#include "ado/column_types.h"

#include <sqlext.h>

#include <cctype>
#include <string>

namespace tolmara::ado {

bool IsBinaryColumn(SQLHSTMT statement, SQLUSMALLINT column) {
  SQLLEN type = SQL_UNKNOWN_TYPE;
  // Should this call fail, type stays SQL_UNKNOWN_TYPE and the type name alone decides.
  SQLColAttribute(statement, column, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type);
  if (type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY) return true;
  char name[64] = {};
  SQLSMALLINT name_length = 0;
  // The buffer starts zeroed, so a failed call leaves an empty name and the result is false.
  SQLColAttribute(statement, column, SQL_DESC_TYPE_NAME, name, sizeof name, &name_length, nullptr);
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("blob") != std::string::npos || lower.find("binary") != std::string::npos ||
         lower == "bytea" || lower == "image";
}

}  // namespace tolmara::ado
