// What a log line may hold of a caller's text: nothing that any reader could
// take for the end of a line, whatever encoding it assumes.
#pragma once
#include <string>
#include <string_view>

namespace tolmara::runtime {

// TEXT with every byte that could break or forge a line written as \xNN: C0
// controls, DEL and the backslash itself (so that a typed "\x0a" cannot pass for
// an escape); every byte outside a well-formed UTF-8 sequence (a raw C1 control
// among them); the whole sequence of U+0080..U+009F, U+2028 and U+2029; and the
// whole sequence of a character that holds the byte 0x85, which a reader taking
// the file for Latin-1 sees as NEL. Other UTF-8 text passes unchanged.
std::string EscapeLineBreakers(std::string_view text);

}  // namespace tolmara::runtime
