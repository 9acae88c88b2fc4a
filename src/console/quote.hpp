// Error lines that quote a token of the input: the token converted into
// the messages' set and cut short where it is long.
#pragma once

#include <string>
#include <string_view>

#include "console/input.hpp"

namespace console {

/// A token as an error message quotes it (without the quotation marks):
/// converted into the message set (console/messages.hpp), control bytes
/// escaped as \xNN, a long token cut short between whole characters with
/// "...".
std::string quote(const Token& token);

/// Throws Failure "<expected>, got '<token>' (line N)", in the user's
/// language; `expected` is already in it. A token read from a file or a
/// pipe that is UTF-8 text, not GBK, gets a clause more: that the input is
/// read as GBK, and how to convert a UTF-8 file.
[[noreturn]] void bad_token(std::string_view expected, const Token& token);

/// Throws Failure "<expected>, got end of input (line N)", N the last line.
[[noreturn]] void bad_end(std::string_view expected, const Input& input);

}  // namespace console
