// Error lines that quote a token of the input: the token converted into
// the messages' set and cut short where it is long.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "console/input.hpp"

namespace console {

/// A token as an error message quotes it (without the quotation marks):
/// converted into the message set (console/messages.hpp), control bytes
/// escaped as \xNN, a long token cut short between whole characters with
/// "...".
std::string quote(const Token& token);

/// "<expected>, got '<token>' (line N)", in the user's language; `expected`
/// is already in it. A token read from a file or a pipe that is UTF-8 text,
/// not GBK, gets a clause more: that the input is read as GBK, and how to
/// convert a UTF-8 file.
std::string got(std::string_view expected, const Token& token);

/// Throws Failure with got(expected, token).
[[noreturn]] void bad_token(std::string_view expected, const Token& token);

/// Refuses the token just read from `in`, `why` being the line that says
/// what is wrong with it. Typed at a terminal, the line is said on standard
/// error (notice), asking for the value to be typed again from there, and
/// the rest of the typed line is dropped (Input::drop_line): the caller
/// reads on as if the token had never been typed. Anywhere else, throws
/// Failure(why).
void refuse(Input& in, std::string_view why);

/// refuse(in, why(token)), kept out of the reading loops it is called from:
/// the line is put together only when a token is refused.
template <class Why>
[[gnu::cold, gnu::noinline]] void refuse_token(Input& in, Why& why, const Token& token) {
  refuse(in, why(token));
}

/// Reads the next token and returns what `read` makes of it: `read(token)`
/// returns a std::optional of the value, empty when the token does not
/// read, and `why(token)` is then the line that says why. Such a token is
/// refused (refuse): typed at a terminal, the value is read from the next
/// token typed; elsewhere the run fails. Returns an empty optional at the
/// end of the input, for the caller to say what was expected.
template <class Read, class Why>
auto read_value(Input& in, Read&& read, Why&& why) -> std::invoke_result_t<Read&, const Token&> {
  for (;;) {
    const std::optional<Token> token = in.token();
    if (!token) return std::nullopt;
    if (auto value = read(*token)) return value;
    refuse_token(in, why, *token);
  }
}

/// A `read` for read_value: what `parse` (a text to a std::optional value)
/// makes of a whole token; a token cut short, as an overlong one is, reads
/// as nothing.
template <class Parse>
auto whole_token(Parse parse) {
  return [parse](const Token& token) { return token.truncated ? decltype(parse(token.text)){} : parse(token.text); };
}

/// Throws Failure "<expected>, got end of input (line N)", N the last line.
[[noreturn]] void bad_end(std::string_view expected, const Input& input);

}  // namespace console
