// The lines "n=j+k": the current number's digits, kept as it steps by two,
// and the writers that spell a line or a whole group of lines from them.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/output.hpp"
#include "primesum/sieve.hpp"

namespace primesum {

// The current number, stepped by two, kept as its last four digits (a
// value below 10000, written from a table) and the digits of the rest,
// which change only once in 5000 steps. Nothing is written per step that a
// line then has to read back.
class Decimal {
 public:
  /// Starts at `value`, which is not negative.
  explicit Decimal(std::int64_t value) : upper_(value / 10000), low_(static_cast<int>(value % 10000)) {
    set_upper();
  }
  void add_two() { advance(2); }
  /// Steps `by` (even) further, at most up to where the last four digits
  /// wrap past 9999 once.
  void advance(int by) {
    low_ += by;
    if (low_ >= 10000) [[unlikely]] {
      low_ -= 10000;
      ++upper_;
      set_upper();
    }
  }
  std::int64_t value() const { return upper_ * 10000 + low_; }
  /// The digits of value() / 10000, none when it is 0; 8 bytes may be copied.
  const char* upper_digits() const { return upper_text_; }
  int upper_length() const { return upper_length_; }
  /// value() % 10000.
  int low() const { return low_; }

 private:
  void set_upper() {
    upper_length_ =
        upper_ == 0 ? 0 : static_cast<int>(std::to_chars(upper_text_, upper_text_ + 16, upper_).ptr - upper_text_);
  }

  std::int64_t upper_;
  int low_;
  int upper_length_ = 0;
  char upper_text_[16] = {};
};

// Numbers in a group of the group search: one per bit of a word.
inline constexpr int kLanes = 64;

// The longest line, as put_line may write it (it copies 16 bytes at a time).
inline constexpr std::size_t kLongestLine = 48;

// The four digits of every number below 10000 and a line end, in the first
// five bytes of a word: one store writes them, and the rest of the word is
// overwritten by what follows.
inline constexpr auto kFourDigitsAndLineEnd = [] {
  std::array<std::uint64_t, 10000> table{};
  for (std::size_t v = 0; v < table.size(); ++v) {
    const std::uint64_t digits[] = {v / 1000, v / 100 % 10, v / 10 % 10, v % 10};
    std::uint64_t word = std::uint64_t{'\n'} << 32;
    for (std::size_t i = 0; i < 4; ++i) word |= (std::uint64_t{'0'} + digits[i]) << (8 * i);
    table[v] = word;
  }
  return table;
}();

// The addend of odd numbers.
inline constexpr Addend kTwo{2, 0, 1, {'=', '2', '+', 0, 0, 0, 0, 0}};

/// Writes "n=j+k" and a line end at `p`, for any n and j; returns the end.
char* put_any_line(char* p, std::int64_t n, std::int64_t j);

// Writes "n=j+(n-j)" and a line end at `p` for n of five digits or more
// whose last four, `low`, are at least j: n - j then differs from n only in
// those four, and both are copies of the digits above them (`upper`, held
// in a value so that stores of lines cannot be taken to change it; its
// first `upper_length` bytes count) and a table entry. Returns the end.
inline char* put_common_line(char* p, std::uint64_t upper, int upper_length, int low, const Addend& addend) {
  // The addend's fields are read before the first store: stores through
  // char* could otherwise be taken to change them, and each read again.
  const std::uint32_t value = addend.value;
  const std::uint32_t length = addend.length;
  std::uint64_t middle;
  std::memcpy(&middle, addend.text, sizeof middle);
  static_assert(std::endian::native == std::endian::little);
  std::memcpy(p, &upper, sizeof upper);
  p += upper_length;
  std::memcpy(p, &kFourDigitsAndLineEnd[static_cast<std::size_t>(low)], 8);
  std::memcpy(p + 4, &middle, sizeof middle);
  p += 4 + length + 2;
  std::memcpy(p, &upper, sizeof upper);
  p += upper_length;
  std::memcpy(p, &kFourDigitsAndLineEnd[static_cast<std::size_t>(low) - value], 8);
  return p + 5;
}

// The digits of n above its last four, as put_common_line takes them.
inline std::uint64_t upper_text(const Decimal& n) {
  std::uint64_t upper;
  std::memcpy(&upper, n.upper_digits(), sizeof upper);
  return upper;
}

// Writes "n=j+(n-j)" and a line end at `p`, j < n; returns the end. At
// most kLongestLine bytes are written. Nearly always the common line.
inline char* put_line(char* p, const Decimal& n, const Addend& addend) {
  const auto j = static_cast<int>(addend.value);
  if (n.upper_length() == 0 || n.low() < j) [[unlikely]] {
    return put_any_line(p, n.value(), j);
  }
  return put_common_line(p, upper_text(n), n.upper_length(), n.low(), addend);
}

// Writes the lines of all kLanes numbers of a group at `p`, which has room
// for them: n from `digits` on, every one of five digits or more, each with
// the addend taken[lane]; leaves `digits` at the number after the group.
// The digits above the last four are taken once per stretch in which they
// stay the same, and nothing is checked that a whole group rules out.
inline char* put_group(char* p, Decimal& digits, const Addend* addends, const std::uint16_t* taken) {
  for (int lane = 0; lane < kLanes;) {
    const std::uint64_t upper = upper_text(digits);
    const int upper_length = digits.upper_length();
    const int first = digits.low();
    int low = first;
    // The lanes until the last four digits pass 9999.
    const int stop = std::min(kLanes, lane + (10000 - low + 1) / 2);
    for (; lane < stop; ++lane, low += 2) {
      const Addend& addend = addends[taken[lane]];
      if (low < static_cast<int>(addend.value)) [[unlikely]] {
        p = put_any_line(p, digits.value() + (low - first), addend.value);
        continue;
      }
      p = put_common_line(p, upper, upper_length, low, addend);
    }
    digits.advance(low - first);
  }
  return p;
}

/// Writes the line of n with `addend` into `out`.
inline void put_line(console::Output& out, const Decimal& n, const Addend& addend) {
  out.commit(put_line(out.reserve(kLongestLine), n, addend));
}

// The same for any n and j.
inline void put_line(console::Output& out, std::int64_t n, std::int64_t j) {
  out.commit(put_any_line(out.reserve(kLongestLine), n, j));
}

}  // namespace primesum
