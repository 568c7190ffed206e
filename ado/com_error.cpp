/*
 * Turns COM-style failure codes into message text, and gives ComError a message that is built only
 * when first asked for. SystemMessageText looks the code up in a small fixed table. ComErrorText
 * takes that text with any trailing line break removed; when the table has no text, it formats the
 * code itself.
 */
#include "ado/com_error.h"

#include <cstdio>

namespace tolmara::ado {
namespace {

struct SystemText {
  HRESULT code;
  const char* text;
};

constexpr SystemText kSystemTexts[] = {
    {E_POINTER, "Invalid pointer"},
    {E_FAIL, "Unspecified error"},
    {E_INVALIDARG, "The parameter is incorrect."},
    {E_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
};

}  // namespace

std::string SystemMessageText(HRESULT code) {
  for (const SystemText& entry : kSystemTexts)
    if (entry.code == code) return entry.text;
  return {};
}

std::string ComErrorText(HRESULT code) {
  std::string text = SystemMessageText(code);
  if (text.size() > 1) {
    if (text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
  }
  const uint32_t value = static_cast<uint32_t>(code);
  char formatted[64];
  // For example, 0x80040205 gives 0x205 - 0x200 = 5, so the text is "IDispatch error #5". The code
  // 0x80040200 itself gives 0 and falls through to "Unknown error".
  if (value >= 0x80040200u && value <= 0x8004FFFFu && (value & 0xFFFF) - 0x200 != 0) {
    std::snprintf(formatted, sizeof formatted, "IDispatch error #%d", static_cast<int>((value & 0xFFFF) - 0x200));
  } else {
    std::snprintf(formatted, sizeof formatted, "Unknown error 0x%0lX", static_cast<unsigned long>(value));
  }
  return formatted;
}

const std::string& ComError::ErrorMessage() const {
  // message_ is mutable so this const method can fill it on first use. what() returns a pointer
  // into it, which stays valid as long as this error object does.
  if (!message_) message_ = ComErrorText(code_);
  return *message_;
}

}  // namespace tolmara::ado
