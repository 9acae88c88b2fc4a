// Strict parsing of integers and reals from whole tokens.
#include "console/parse.hpp"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace console {
namespace {

// The value of eight decimal digits, or nothing when any byte is not one.
std::optional<std::uint64_t> eight_digits(const char* text) {
  std::uint64_t word;
  std::memcpy(&word, text, sizeof word);
  if (non_digit_bytes_exact(word) != 0) return std::nullopt;
  return leading_digits_value(word, 8);
}

}  // namespace

std::optional<std::int64_t> parse_integer(std::string_view text, std::int64_t min,
                                          std::int64_t max) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Leading zeros are allowed in any number; past them, 19 digits fit in 64
  // bits without a check per digit, and 20 or more are out of every range.
  if (text.empty()) return std::nullopt;
  std::size_t zeros = 0;
  while (zeros < text.size() && text[zeros] == '0') ++zeros;
  const std::string_view significant = text.substr(zeros);
  if (significant.size() > 19) return std::nullopt;
  std::uint64_t magnitude = 0;
  std::size_t i = 0;
  // Whole words of digits, where the first digit is the word's lowest byte.
  for (; std::endian::native == std::endian::little && significant.size() - i >= 8; i += 8) {
    const auto eight = eight_digits(significant.data() + i);
    if (!eight) return std::nullopt;
    magnitude = magnitude * 100000000 + *eight;
  }
  for (; i < significant.size(); ++i) {
    const auto digit = static_cast<unsigned>(significant[i]) - unsigned{'0'};
    if (digit > 9) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  // The range asked for lies within the 64-bit signed one.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (magnitude > kLimit || (!negative && magnitude == kLimit)) return std::nullopt;
  const std::int64_t value =
      negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<std::int32_t> parse_int32(std::string_view text) {
  const auto value = parse_integer(text, INT32_MIN, INT32_MAX);
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

// The forms the short-decimal path does not take.
std::optional<float> detail::parse_float_slowly(std::string_view text) {
  // from_chars rounds exactly as strtof does and is much faster; it takes
  // the plain decimal forms. Anything else (a '+' sign, hexadecimal, values
  // that overflow or underflow) goes through strtof itself.
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc{} && end == text.data() + text.size()) return value;

  constexpr std::size_t kLongest = 512;
  if (text.size() >= kLongest) return std::nullopt;
  char copy[kLongest];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  // strtof skips leading white space; a token has none, but a NUL inside it
  // would end the copy early, which the length check below catches.
  char* stop = nullptr;
  errno = 0;
  value = std::strtof(copy, &stop);
  if (stop != copy + text.size()) return std::nullopt;
  return value;
}

}  // namespace console
