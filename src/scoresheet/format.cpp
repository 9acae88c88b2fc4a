// The cells: the slow path of put_real, the exact "%.2f", and reading a cell back.
#include "scoresheet/format.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "console/parse.hpp"

namespace scoresheet {
namespace detail {

char* put_real_slowly(char* p, float value) {
  char* const end = format_fixed2(p, value);
  const auto length = static_cast<std::size_t>(end - p);
  if (length >= kRealWidth) return end;  // as long as the column or longer: no padding
  std::memset(end, ' ', kRealWidth - length);
  return p + kRealWidth;
}

}  // namespace detail

char* put_text(char* p, const char* field, std::size_t length, std::size_t width) {
  if (length <= width) {
    std::memcpy(p, field, width);
    return p + width;
  }
  std::memcpy(p, field, length);
  return p + length;
}

std::optional<float> cell_value(const char* cell) {
  const std::string_view text(cell, kRealWidth);
  return console::parse_float(text.substr(0, text.find(' ')));
}

bool put_plain_cell(char* p, float value) {
  if (put_real(p, value) != p + kRealWidth) return false;
  const auto back = cell_value(p);
  return back && std::bit_cast<std::uint32_t>(*back) == std::bit_cast<std::uint32_t>(value);
}

char* format_fixed2(char* out, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t exponent_field = (bits >> 23) & 0xff;
  const std::uint32_t fraction = bits & 0x7fffff;
  // value = mantissa * 2^exponent exactly.
  const std::uint64_t mantissa = exponent_field == 0 ? fraction : (fraction | 0x800000);
  const int exponent = exponent_field == 0 ? -149 : static_cast<int>(exponent_field) - 150;
  if (exponent_field == 0xff) {
    // Spelled here as glibc spells them, the sign included for a NaN whose
    // sign bit is set, so that every platform writes the same bytes.
    if (negative) *out++ = '-';
    std::memcpy(out, fraction == 0 ? "inf" : "nan", 3);
    return out + 3;
  }
  if (exponent > 33) {
    // Values from 2^57 up: rare, left to the C library (exact on both).
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    std::memcpy(out, buffer, static_cast<std::size_t>(n));
    return out + n;
  }
  // Hundredths: value * 100 rounded to nearest, ties to even.
  std::uint64_t hundredths;
  if (exponent >= 0) {
    hundredths = (mantissa << exponent) * 100;
  } else {
    const int shift = -exponent;
    const std::uint64_t scaled = mantissa * 100;  // below 2^31
    if (shift > 40) {
      hundredths = 0;  // below a two-hundredth: rounds to zero
    } else {
      hundredths = scaled >> shift;
      const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
      const std::uint64_t half = std::uint64_t{1} << (shift - 1);
      if (rest > half || (rest == half && (hundredths & 1) != 0)) ++hundredths;
    }
  }
  if (negative) *out++ = '-';
  out = std::to_chars(out, out + 24, hundredths / 100).ptr;
  *out++ = '.';
  std::memcpy(out, detail::kTwoDigits[hundredths % 100].data(), 2);
  return out + 2;
}

}  // namespace scoresheet
