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

/// Which of the characters an input method's full-width mode types in
/// place of ASCII a token is looked through for (wide_form).
enum class Wide {
  /// The ideographic space (U+3000) and the Chinese separators ，、；：
  /// (U+FF0C, U+3001, U+FF1B, U+FF1A): typed between two values, they make
  /// one token of both. A text may hold any other character.
  separators,
  /// Those, and what a number is typed with in full-width mode: the digits
  /// ０ to ９ (U+FF10 to U+FF19), the signs ＋ and － (U+FF0B, U+FF0D), and
  /// ． (U+FF0E) or the Chinese full stop 。 (U+3002) for the point.
  in_numbers,
};

/// The first character of `token` that an input method's full-width mode
/// typed in place of ASCII, of those `which` names: its code, or 0 when the
/// token holds none. A space or separator, which joins two values, is named
/// before a digit, sign or point. The token is read as quote() reads it: GBK (typed text
/// is converted to it), or UTF-8 where it is UTF-8 text from a file.
char32_t wide_form(const Token& token, Wide which);

/// "<expected>, got '<token>' (line N)", in the user's language; `expected`
/// is already in it. A token read from a file or a pipe that is UTF-8 text,
/// not GBK, gets a clause more: that the input is read as GBK, and how to
/// convert a UTF-8 file. A token holding a full-width character (wide_form
/// of `which`) gets one that names the first and says what to type instead.
std::string got(std::string_view expected, const Token& token, Wide which = Wide::in_numbers);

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
