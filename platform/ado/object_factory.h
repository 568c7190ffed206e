// Creating ADO objects by name, as COM does by programmatic identifier.
#pragma once
#include <memory>
#include <string>

#include "platform/ado/com_error.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"

namespace tolmara::ado {

inline constexpr char kConnectionProgId[] = "ADODB.Connection";
inline constexpr char kRecordsetProgId[] = "ADODB.Recordset";

class ObjectFactory {
 public:
  virtual ~ObjectFactory() = default;
  // S_OK with the new object, or the failure code with none.
  virtual HRESULT CreateConnection(const std::string& prog_id, std::unique_ptr<Connection>* object) = 0;
  virtual HRESULT CreateRecordset(const std::string& prog_id, std::unique_ptr<Recordset>* object) = 0;
};

// The factory backed by the ODBC driver manager; fails when that cannot be used.
ObjectFactory& OdbcObjectFactory();

}  // namespace tolmara::ado
