// Strict number parsing: a number is a whole token, or it is bad input.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace console {

/// A decimal integer filling the whole of `text`: an optional '+' or '-',
/// then one or more digits (leading zeros allowed). Nothing when anything
/// else is in the text or the value lies outside [min, max].
std::optional<std::int64_t> parse_integer(std::string_view text, std::int64_t min,
                                          std::int64_t max);

/// parse_integer over the range of a 32-bit signed integer.
std::optional<std::int32_t> parse_int32(std::string_view text);

/// The high bit of each byte of `word` that is not a decimal digit, exact
/// for every byte on its own: with the high bits cleared no addition
/// carries into the next byte.
inline std::uint64_t non_digit_bytes_exact(std::uint64_t word) {
  const std::uint64_t low7 = word & 0x7f7f7f7f7f7f7f7fu;
  return (~(low7 + 0x5050505050505050u) | (low7 + 0x4646464646464646u) | word) & 0x8080808080808080u;
}

/// The value of eight digit values (0 to 9, not characters) in a word, the
/// first and most significant in the lowest byte: a few multiplications
/// instead of eight dependent steps.
inline std::uint64_t eight_digit_value(std::uint64_t digits) {
  digits = digits * 10 + (digits >> 8);  // pairs of digits in every other byte
  return (((digits & 0x000000ff000000ffu) * (100 + (1000000ull << 32))) +
          (((digits >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32)))) >>
         32;
}

/// The value of the first `count` (1 to 8) bytes of `word`, decimal digit
/// characters, the first most significant; the bytes after them do not
/// matter. Little-endian: the first byte is the lowest.
inline std::uint64_t leading_digits_value(std::uint64_t word, std::size_t count) {
  // The digits moved to the top bytes, the bytes after them shifted out:
  // the zeros below are leading zeros. Subtracting '0' from digit bytes
  // borrows nothing, so the bytes after them cannot disturb them.
  return eight_digit_value((word - 0x3030303030303030u) << (8 * (8 - count)));
}

namespace detail {
/// parse_float for the forms its inline path does not take.
std::optional<float> parse_float_slowly(std::string_view text);
}  // namespace detail

/// A real as C's strtof reads it (decimal or hexadecimal form, exponent,
/// inf, infinity, nan, nan(...)), accepted only when strtof consumes the
/// whole of `text`; rounded to single precision as strtof rounds it.
/// Inline, so that callers keep the value in a register: returning the
/// optional through memory cost a stalled load on every call.
inline std::optional<float> parse_float(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Most scores are short decimals: at most 7 digits make an integer below
  // 2^24, and so at most 7 decimals a power of ten up to 1e7, both exact in
  // single precision, so one correctly rounded division gives what strtof
  // gives.
  {
    std::size_t i = text.front() == '-' ? 1 : 0;
    std::uint32_t digits = 0;
    std::uint32_t mantissa = 0;
    int decimals = -1;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c >= '0' && c <= '9') {
        mantissa = mantissa * 10 + static_cast<std::uint32_t>(c - '0');
        if (++digits > 7) break;
        if (decimals >= 0) ++decimals;
      } else if (c == '.' && decimals < 0) {
        decimals = 0;
      } else {
        break;
      }
    }
    if (i == text.size() && digits > 0) {
      static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
      const float value = static_cast<float>(mantissa) / kPowers[decimals < 0 ? 0 : decimals];
      return text.front() == '-' ? -value : value;
    }
  }
  return detail::parse_float_slowly(text);
}

/// parse_float for a text followed in memory by at least eight readable
/// bytes: the common short decimal (an optional '-', at most seven digits
/// with at most one '.' among them) is read eight bytes at a time without
/// a branch per byte; everything else goes to parse_float.
inline std::optional<float> parse_float_padded(std::string_view text) {
  if constexpr (std::endian::native == std::endian::little) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::size_t length = text.size() - (negative ? 1 : 0);
    if (length - 1 < 8) {  // 1 to 8 bytes after the sign
      constexpr std::uint64_t kHighs = 0x8080808080808080u;
      constexpr std::uint64_t kLows = 0x7f7f7f7f7f7f7f7fu;
      std::uint64_t word;
      std::memcpy(&word, text.data() + (negative ? 1 : 0), sizeof word);
      const std::uint64_t inside = kHighs >> (8 * (8 - length));  // the high bit of each byte of the text
      const std::uint64_t non_digits = non_digit_bytes_exact(word) & inside;
      const std::uint64_t dot = word ^ 0x2e2e2e2e2e2e2e2eu;  // zero where a byte is '.'
      const std::uint64_t dots = ~(((dot & kLows) + kLows) | dot) & inside;
      if (non_digits == dots && (dots & (dots - 1)) == 0) {  // at most one point
        std::uint64_t digits_word = word;
        std::size_t point = length;  // where the point is, or the length without one
        if (dots != 0) {
          // Close the gap the point leaves: the bytes above it move down one.
          point = static_cast<std::size_t>(std::countr_zero(dots) / 8);
          const std::uint64_t below = (std::uint64_t{1} << (8 * point)) - 1;
          digits_word = (word & below) | ((word >> 8) & ~below);
        }
        const std::size_t digits = length - (dots == 0 ? 0 : 1);
        if (digits - 1 < 7) {  // 1 to 7 digits: an integer below 2^24, exact
          const std::uint64_t mantissa = leading_digits_value(digits_word, digits);
          // In double precision, rounded once more to single: a quotient of
          // two single-precision values rounded to 53 bits and then to 24
          // is the quotient rounded to 24 bits, as 53 >= 2 * 24 + 2. The
          // mantissa is placed in a double's fraction rather than converted,
          // so no conversion waits on the register's last value.
          static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
          const double whole = std::bit_cast<double>(0x4330000000000000u | mantissa) - 0x1p52;
          const auto value = static_cast<float>(whole / kPowers[digits - point]);
          return negative ? -value : value;
        }
      }
    }
  }
  return parse_float(text);
}

}  // namespace console
