// Creating ADO objects by name, as COM does by programmatic identifier.
#pragma once
#include <memory>
#include <string>

#include "ado/com_error.h"
#include "ado/connection.h"
#include "ado/recordset.h"

namespace tolmara::ado {

inline constexpr char kConnectionProgId[] = "ADODB.Connection";
inline constexpr char kRecordsetProgId[] = "ADODB.Recordset";

class ObjectFactory {
 public:
  virtual ~ObjectFactory() = default;
  // The new object; raises ComError (REGDB_E_CLASSNOTREG for an unknown name,
  // E_FAIL when the driver manager cannot be used) instead.
  virtual std::unique_ptr<Connection> CreateConnection(const std::string& prog_id) = 0;
  virtual std::unique_ptr<Recordset> CreateRecordset(const std::string& prog_id) = 0;
};

// The factory backed by the ODBC driver manager; fails when that cannot be used.
ObjectFactory& OdbcObjectFactory();

}  // namespace tolmara::ado
