// The cells of the score sheet's tables: texts padded to their columns and
// reals written as C's "%-10.2f" writes them.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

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

namespace detail {

/// For 0 to 999: the digits and a '.' (the last byte of a shorter number
/// is left zero).
inline constexpr auto kWholeAndPoint = [] {
  std::array<std::array<char, 4>, 1000> table{};
  for (std::size_t n = 0; n < 1000; ++n) {
    const std::size_t length = n < 10 ? 1 : n < 100 ? 2 : 3;
    std::size_t rest = n;
    for (std::size_t i = length; i-- > 0; rest /= 10) table[n][i] = static_cast<char>('0' + rest % 10);
    table[n][length] = '.';
  }
  return table;
}();

/// For 0 to 99: the two digits.
inline constexpr auto kTwoDigits = [] {
  std::array<std::array<char, 2>, 100> table{};
  for (std::size_t n = 0; n < 100; ++n) {
    table[n] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  }
  return table;
}();

/// put_real for the values whose cell is not computed inline.
char* put_real_slowly(char* p, float value);

}  // namespace detail

/// Writes `value` as "%-10.2f" does and returns the end. Values below 1000
/// in magnitude, nearly every score, total and average, are rounded to
/// hundredths in double precision and spelled from two small tables; `p`
/// must have room for 16 bytes and for the longest cell, 48.
inline char* put_real(char* p, float value) {
  const std::uint32_t magnitude_bits = std::bit_cast<std::uint32_t>(value) & 0x7fffffffu;
  if (magnitude_bits >= 0x447a0000u) return detail::put_real_slowly(p, value);  // 1000 and up, inf, nan
  // |value| * 100 needs at most 31 significant bits, so the double product
  // is exact; adding 2^52 rounds it to a whole number, to nearest with ties
  // to even as printf rounds, and leaves that number in the low bits.
  const double scaled = static_cast<double>(std::bit_cast<float>(magnitude_bits)) * 100.0;
  const auto hundredths = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(scaled + 0x1p52));
  const std::uint32_t whole = hundredths / 100;
  if (whole >= 1000) return detail::put_real_slowly(p, value);  // 999.995 and up
  const std::uint32_t negative = std::bit_cast<std::uint32_t>(value) >> 31;
  // Blanks first, then the sign (overwritten by the digits when there is
  // none), the whole part with its point, and the two decimals.
  std::memcpy(p, "                ", 16);
  *p = '-';
  char* const digits = p + negative;
  std::memcpy(digits, detail::kWholeAndPoint[whole].data(), 4);
  const std::uint32_t point = 1 + static_cast<std::uint32_t>(whole >= 10) + static_cast<std::uint32_t>(whole >= 100);
  std::memcpy(digits + point + 1, detail::kTwoDigits[hundredths - 100 * whole].data(), 2);
  return p + kRealWidth;
}

/// Writes `value` as put_real does and says whether the cell is plain: ten
/// bytes whose text strtof reads back as `value` itself, bit for bit.
bool put_plain_cell(char* p, float value);

/// The real a ten-byte cell spells (its text up to the first blank), as
/// strtof reads it; nothing when it spells none.
std::optional<float> cell_value(const char* cell);

}  // namespace scoresheet
