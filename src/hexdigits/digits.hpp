// Reading plain numbers straight from the bytes: a decimal integer of at
// most ten digits, checked and valued eight or sixteen bytes at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#define HEXDIGITS_X86 1
#else
#define HEXDIGITS_X86 0
#endif

#include "console/input.hpp"
#include "console/output.hpp"
#include "console/parse.hpp"
#include "console/scan.hpp"
#include "hexdigits/hexdigits.hpp"
#include "hexdigits/spell.hpp"

namespace hexdigits {

// The value of `count` (1 to 10) decimal digits, followed in memory by at
// least 16 readable bytes, or nothing when one of them is not a digit:
// eight bytes at a time, the first word holding up to eight digits and the
// second the rest, weighed by how many there are without a branch (nine
// and ten digits are about equally common, so a branch would miss often).
struct WordDigits {
  static char* line(char* out, std::uint32_t value) { return put_line(out, value); }
  static std::optional<std::uint64_t> value(const char* digits, std::size_t count) {
    std::uint64_t first;
    std::uint64_t second;
    std::memcpy(&first, digits, sizeof first);
    std::memcpy(&second, digits + 8, sizeof second);
    const std::size_t in_first = count < 8 ? count : 8;
    const std::size_t in_second = count - in_first;  // 0 to 2
    const std::uint64_t first_mask = ~std::uint64_t{0} >> (8 * (8 - in_first));
    const std::uint64_t second_mask = (std::uint64_t{1} << (8 * in_second)) - 1;
    if (((console::non_digit_bytes_exact(first) & first_mask) |
         (console::non_digit_bytes_exact(second) & second_mask)) != 0) {
      return std::nullopt;
    }
    const std::uint64_t high = console::leading_digits_value(first, in_first);
    static constexpr std::uint64_t kHigh[] = {1, 10, 100};
    static constexpr std::uint64_t kNinth[] = {0, 1, 10};
    static constexpr std::uint64_t kTenth[] = {0, 0, 1};
    const std::uint64_t ninth = (second & 0xff) - '0';
    const std::uint64_t tenth = ((second >> 8) & 0xff) - '0';
    return high * kHigh[in_second] + ninth * kNinth[in_second] + tenth * kTenth[in_second];
  }
};

#if HEXDIGITS_X86
// The same with SSSE3: the digits checked and moved to the end of a
// 16-byte register with one shuffle, then summed in pairs, fours and eights.
struct ShuffleDigits {
  // put_line with the nibbles spelled by one shuffle from a table of the
  // sixteen digits.
  __attribute__((target("ssse3"))) static char* line(char* out, std::uint32_t value) {
    return store_line(out, _mm_shuffle_epi8(_mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B',
                                                          'C', 'D', 'E', 'F'),
                                            nibbles_of(value)));
  }

  // For a count c: the shuffle that puts c digits in the last c lanes and
  // zeros before them.
  static constexpr auto kAlign = [] {
    std::array<std::array<std::uint8_t, 16>, 17> table{};
    for (std::size_t c = 0; c <= 16; ++c) {
      for (std::size_t lane = 0; lane < 16; ++lane) {
        table[c][lane] = lane + c >= 16 ? static_cast<std::uint8_t>(lane + c - 16) : 0x80;
      }
    }
    return table;
  }();

  __attribute__((target("ssse3"))) static std::optional<std::uint64_t> value(const char* digits,
                                                                             std::size_t count) {
    const __m128i values =
        _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)), _mm_set1_epi8('0'));
    // A digit's value plus 118 stays below 128; anything else reaches it.
    const auto bad = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_adds_epu8(values, _mm_set1_epi8(118))));
    if ((bad & ((1u << count) - 1)) != 0) return std::nullopt;
    const __m128i aligned =
        _mm_shuffle_epi8(values, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kAlign[count].data())));
    const __m128i pairs = _mm_maddubs_epi16(aligned, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
    const __m128i eights =
        _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
    // Lanes 0-5 are zeros (ten digits at most): the first eight hold the
    // top two digits, the second eight the last eight.
    const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
    return (both & 0xffffffffu) * 100000000u + (both >> 32);
  }
};
#endif

// Reads the plain numbers among the bytes from `begin` on (an optional '-'
// and at most ten digits, from -2147483648 to 4294967295), separated by
// white space, each starting before `starts_before` and ending before
// `scan_limit` (with 128 readable bytes after it); writes their lines from
// `out` on, up to `out_end`, and moves `out` past them. Stops at the first
// number that is not plain, or too near the limits, and leaves it to the
// careful reader. Returns where the bytes taken end. Digits is WordDigits
// or ShuffleDigits.
template <class Digits>
[[gnu::always_inline]] inline const char* scan_numbers(const char* begin, const char* scan_limit,
                                                      const char* starts_before, char*& out, char* out_end) {
  console::FieldScanner fields(begin, scan_limit);
  const char* end = begin;
  char* o = out;
  while (o != out_end) {
    const char* start;
    std::size_t length;
    if (!fields.next(start, length) || start >= starts_before) break;
    // (Spelled out, not shared with numbers_in_buffer through a function
    // returning std::optional: that made each number a quarter slower.)
    const bool negative = *start == '-';
    const std::size_t count = length - (negative ? 1 : 0);
    if (count - 1 >= 10) break;  // no digits, or more than ten
    const auto value = Digits::value(start + (negative ? 1 : 0), count);
    if (!value || *value > (negative ? std::uint64_t{1} << 31 : std::uint64_t{UINT32_MAX})) break;
    o = Digits::line(o, static_cast<std::uint32_t>(negative ? 0 - *value : *value));
    end = start + length;
  }
  out = o;
  return end;
}

// Reads the plain numbers at the front of `in`'s buffer, all well inside
// it, and writes their lines, at most `wanted` of them; stops at the first
// that is not plain, or too near the end of the buffer, and leaves it to
// the token reader. Returns how many it took.
template <class Digits>
[[gnu::always_inline]] inline std::int32_t numbers_in_buffer(console::Input& in, console::Output& out,
                                                             std::int32_t wanted) {
  if (std::endian::native != std::endian::little) return 0;
  const std::string_view buffer = in.buffered();
  // Slack for the block loads and the 16-byte reads of digits.
  constexpr std::size_t kSlack = 128;
  if (buffer.size() <= kSlack) return 0;
  console::FieldScanner fields(buffer.data(), buffer.data() + buffer.size() - kSlack);
  const char* taken = buffer.data();
  std::int32_t done = 0;
  constexpr std::size_t kBatch = 4096;
  char* o = out.reserve(kBatch);
  char* o_end = o + kBatch;
  while (done < wanted) {
    const char* start;
    std::size_t length;
    if (!fields.next(start, length)) break;
    const bool negative = *start == '-';
    const std::size_t count = length - (negative ? 1 : 0);
    if (count - 1 >= 10) break;  // no digits, or more than ten
    const auto value = Digits::value(start + (negative ? 1 : 0), count);
    if (!value || *value > (negative ? std::uint64_t{1} << 31 : std::uint64_t{UINT32_MAX})) break;
    if (o_end - o < 16) {
      out.commit(o);
      o = out.reserve(kBatch);
      o_end = o + kBatch;
    }
    o = Digits::line(o, static_cast<std::uint32_t>(negative ? 0 - *value : *value));
    taken = start + length;
    ++done;
  }
  out.commit(o);
  in.consume(static_cast<std::size_t>(taken - buffer.data()));
  return done;
}

/// Reads the plain numbers at the front of an input's buffer and writes
/// their lines, at most `wanted` of them; returns how many (see
/// numbers_in_buffer).
using PlainNumbers = std::int32_t (*)(console::Input&, console::Output&, std::int32_t);
/// Reads the plain numbers among bytes in memory and writes their lines;
/// returns where the bytes taken end (see scan_numbers).
using ScanNumbers = const char* (*)(const char*, const char*, const char*, char*&, char*);

/// numbers_in_buffer on `path`, compiled for it whole.
PlainNumbers plain_numbers_on(Path path);

/// scan_numbers on `path`, compiled for it whole.
ScanNumbers scan_numbers_on(Path path);

/// What a number was expected to be, in the user's language.
const char* expected_number();

}  // namespace hexdigits
