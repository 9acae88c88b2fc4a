// Reading the fields of the input: the student count, a class's records
// and the corrections, with what each field was expected to be when the
// input falls short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/input.hpp"

namespace scoresheet {

/// What a read expects, put into words only when the input falls short.
struct Expected {
  /// The field, marked for translation: N_("the name of student %s"), where
  /// %s stands for `index`, or N_("the number of students").
  const char* field;
  std::int64_t index;  // 1-based
  /// "the name of student 3", in the user's language.
  std::string name() const;
  /// `frame` (marked for translation, "expected %s, a real number") with
  /// the name for its first %s and `detail`, if any, for the others.
  std::string words(const char* frame, std::initializer_list<std::string_view> detail = {}) const;
};

/// Reads a score: a real number. A token that is none is refused
/// (console::refuse): typed at a terminal, the score is read again.
float need_score(console::Input& in, const Expected& what);

/// Reads a count: a 32-bit integer, refused and read again as a score is.
std::int32_t need_count(console::Input& in, const Expected& what);

/// Reads the student count, the first field of the input, as need_count
/// does; input that starts with a UTF-8 byte-order mark (a class list
/// saved by Notepad as UTF-8) is no GBK text, and is refused whole with the
/// line that says how to convert it.
std::int32_t need_student_count(console::Input& in);

/// What is wrong with a token typed at a terminal that reads well but is
/// not to be taken (no student has that number): the line that says so, or
/// an empty one.
using TypedCheck = std::function<std::string(const console::Token&)>;

/// Reads one whole token that holds no character typed at a terminal that
/// GBK, the program's text, cannot hold: a text that is kept must be GBK
/// throughout. Typed at a terminal, a token holding what an input method's
/// full-width mode types between values (console::Wide::separators), or
/// one `check` finds wrong, is refused and read again as a score is. End of
/// input is bad input.
console::Token need_gbk(console::Input& in, const Expected& what, const TypedCheck& check = nullptr);

/// Keeps `text`, which fits, in a blank-padded field of `field_size` bytes,
/// and its length in `length`.
void store_text(char* field, std::size_t field_size, std::uint8_t& length, std::string_view text);

/// Reads a text into a blank-padded field; one that does not fit, or is not
/// GBK throughout, or typed at a terminal holds what an input method's
/// full-width mode types between values, is refused and read again as a
/// score is.
/// The whole token must fit; what is kept, printed and compared is the text
/// before a NUL byte, if the token holds one.
void need_text(console::Input& in, char* field, std::size_t field_size, std::uint8_t& length,
               const Expected& what);

}  // namespace scoresheet
