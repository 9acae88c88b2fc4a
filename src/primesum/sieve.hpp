// The sieve of the walks: the odd primes the search tries as first addends,
// and a window of odd numbers marked by whether they pass the prime test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace primesum {

// The sieve reaches this far below each number for its first addend. The
// smallest first addend of every even number below 2^31 is far smaller
// (a few hundred at most), so the fallback search past it never runs in
// practice, but it keeps the answer exact whatever the numbers.
inline constexpr std::int64_t kReach = 4096;
// Numbers walked per sieved window: the window stays in the cache.
inline constexpr std::int64_t kChunk = std::int64_t{1} << 17;

// An odd first addend with its decimal digits at hand.
struct Addend {
  std::uint32_t value;
  std::uint32_t half;    // (value - 1) / 2: its distance in a sieve of odd numbers
  std::uint32_t length;  // of its digits
  char text[8];          // '=', its digits, '+': the middle of a line
};

// The tables the walks share.
struct Tables {
  std::vector<std::uint32_t> base;    // odd primes up to 46341, past the root of 2^31
  std::vector<Addend> addends;        // odd primes below kReach
  std::vector<std::uint32_t> halves;  // their halves, packed for the group search
};

/// The tables, built at first use.
const Tables& tables();

// Which odd numbers of [low, high] pass is_prime, by a sieve of
// Eratosthenes over the odd numbers only, one bit each. Every even number
// passing is_prime is below 4, and the walk never asks about one.
class OddWindow {
 public:
  /// Sieves the odd numbers of [low, high]; low is odd and not negative.
  void sieve(std::int64_t low, std::int64_t high);

  /// Whether the odd number low + 2 * index passes.
  bool passes_at(std::int64_t index) const {
    const auto i = static_cast<std::size_t>(index);
    return ((bits_[i >> 6] >> (i & 63)) & 1) != 0;
  }
  /// 64 answers at once: bit j tells whether the odd number at index + j
  /// passes (bits past the window's end mean nothing).
  std::uint64_t bits_at(std::int64_t index) const {
    const auto i = static_cast<std::size_t>(index);
    const unsigned shift = i & 63;
    return (bits_[i >> 6] >> shift) | ((bits_[(i >> 6) + 1] << 1) << (63 - shift));
  }
  /// The index of odd x.
  std::int64_t index(std::int64_t x) const { return (x - low_) / 2; }

 private:
  std::int64_t low_ = 1;
  std::vector<std::uint64_t> bits_;
};

}  // namespace primesum
