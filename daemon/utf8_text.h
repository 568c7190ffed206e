// Cutting texts that RADIUS calls UTF-8 (Reply-Message, RFC 2865 5) only
// between characters.
#pragma once
#include <cstddef>
#include <string_view>

namespace tolmara::daemon {

// The last place at or before AT where TEXT may be cut without splitting a
// character; AT itself when TEXT is no UTF-8 there (then any place will do).
size_t CharacterBoundaryAtOrBefore(std::string_view text, size_t at);

// TEXT without a last character that is not complete (a value cut by a reader's
// line buffer); TEXT unchanged when it ends whole.
std::string_view WithoutBrokenEnd(std::string_view text);

}  // namespace tolmara::daemon
