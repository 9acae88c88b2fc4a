// The cells of the score sheet's tables: texts padded to their columns and
// reals written as C's "%-10.2f" writes them.
#pragma once

#include <cstddef>

namespace scoresheet {

inline constexpr std::size_t kIdWidth = 15;
inline constexpr std::size_t kNameWidth = 20;
inline constexpr std::size_t kRealWidth = 10;
/// The longest row: both texts at their longest and four reals at theirs.
inline constexpr std::size_t kLongestRow = 19 + 31 + 4 * 48 + 1;

/// Writes `value`, widened to double, as C's "%.2f" does (two decimals,
/// rounding the exact value to nearest with ties to even; "inf", "-inf",
/// "nan", "-nan"); returns the end. At most 48 bytes are written.
char* format_fixed2(char* out, float value);

/// Writes a text padded with blanks to `width` and returns the end; `field`
/// holds the `length` bytes of the text padded with blanks to at least
/// `width` bytes, so a text that fits is one fixed-size copy.
char* put_text(char* p, const char* field, std::size_t length, std::size_t width);

/// Writes `value` as "%-10.2f" does and returns the end: from a cache of the
/// cells of recent values, since a class has few distinct scores.
char* put_real(char* p, float value);

}  // namespace scoresheet
