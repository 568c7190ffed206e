// COM-style failure codes and the exception that carries one, as ADO raises them.
#pragma once
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace tolmara::ado {

using HRESULT = int32_t;

constexpr HRESULT Code(uint32_t value) { return static_cast<HRESULT>(value); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_POINTER = Code(0x80004003);
inline constexpr HRESULT E_FAIL = Code(0x80004005);
inline constexpr HRESULT E_INVALIDARG = Code(0x80070057);
inline constexpr HRESULT E_OUTOFMEMORY = Code(0x8007000E);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = Code(0x80020005);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = Code(0x80040154);
// A statement the database refuses.
inline constexpr HRESULT kStatementRefused = Code(0x80040E14);
// Reading a value with no current row (BOF or EOF).
inline constexpr HRESULT kNoCurrentRecord = Code(0x800A0BCD);
// An operation on an object that is not open.
inline constexpr HRESULT kObjectClosed = Code(0x800A0E78);
// An operation that needs a closed object, such as opening an open connection.
inline constexpr HRESULT kObjectOpen = Code(0x800A0E79);
// A column index beyond the row.
inline constexpr HRESULT kItemNotFound = Code(0x800A0CC1);

// The system's message text for CODE: the standard texts of the generic codes,
// empty for every other code.
std::string SystemMessageText(HRESULT code);

// The message for CODE: the system's text, else "IDispatch error #%d" for the
// interface range, else "Unknown error 0x%0lX".
std::string ComErrorText(HRESULT code);

class ComError : public std::exception {
 public:
  explicit ComError(HRESULT code, std::string description = {})
      : code_(code), description_(std::move(description)) {}
  HRESULT Error() const { return code_; }
  // Worked out on first use and kept, as the system does.
  const std::string& ErrorMessage() const;
  // What the driver said, for diagnostics; never part of ErrorMessage().
  const std::string& Description() const { return description_; }
  const char* what() const noexcept override { return ErrorMessage().c_str(); }

 private:
  HRESULT code_;
  std::string description_;
  mutable std::optional<std::string> message_;
};

}  // namespace tolmara::ado
