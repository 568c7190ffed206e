// What a result column holds, as the driver describes it.
#pragma once
#include <sql.h>

namespace tolmara::ado {

// True for a column of bytes (COLUMN from 1). SQLite's driver calls a BLOB column
// text, but its type name still says what it holds.
bool IsBinaryColumn(SQLHSTMT statement, SQLUSMALLINT column);

}  // namespace tolmara::ado
