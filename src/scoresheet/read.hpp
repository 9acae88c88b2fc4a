// Reading the fields of the input: the student count, a class's records
// and the corrections, with what each field was expected to be when the
// input falls short.
#pragma once

#include <cstddef>
#include <cstdint>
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

/// Reads one whole token; end of input is bad input.
console::Token need(console::Input& in, const Expected& what);

/// Reads a score: a real number. A token that is none is refused
/// (console::refuse): typed at a terminal, the score is read again.
float need_score(console::Input& in, const Expected& what);

/// Reads a count: a 32-bit integer, refused and read again as a score is.
std::int32_t need_count(console::Input& in, const Expected& what);

/// Reads one whole token that holds no character typed at a terminal that
/// GBK, the program's text, cannot hold: a text that is kept must be GBK
/// throughout. End of input is bad input.
console::Token need_gbk(console::Input& in, const Expected& what);

/// Keeps `text`, which fits, in a blank-padded field of `field_size` bytes,
/// and its length in `length`.
void store_text(char* field, std::size_t field_size, std::uint8_t& length, std::string_view text);

/// Reads a text into a blank-padded field; one that does not fit, or is not
/// GBK throughout, is refused and read again as a score is.
/// The whole token must fit; what is kept, printed and compared is the text
/// before a NUL byte, if the token holds one.
void need_text(console::Input& in, char* field, std::size_t field_size, std::uint8_t& length,
               const Expected& what);

}  // namespace scoresheet
