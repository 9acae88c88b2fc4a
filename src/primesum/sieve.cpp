// The odd primes' tables and the sieve of a window of odd numbers.
#include "primesum/sieve.hpp"

#include <algorithm>
#include <charconv>

namespace primesum {
namespace {

// An odd prime below 64, with the bit patterns of its multiples in a word.
struct SmallPrime {
  std::uint32_t prime;
  std::uint32_t step;  // how the residue moves from one word to the next
  std::array<std::uint64_t, 64> every;  // [r]: the bits j of a word with j % prime == r
};

constexpr std::array<SmallPrime, 17> kSmallPrimes = [] {
  std::array<SmallPrime, 17> table{};
  std::size_t t = 0;
  for (std::uint32_t p = 3; p < 64; p += 2) {
    bool prime = true;
    for (std::uint32_t d = 3; d * d <= p; d += 2) prime = prime && p % d != 0;
    if (!prime) continue;
    SmallPrime& small = table[t++];
    small.prime = p;
    small.step = (p - 64 % p) % p;
    for (std::uint32_t j = 0; j < 64; ++j) small.every[j % p] |= std::uint64_t{1} << j;
  }
  return table;
}();

}  // namespace

const Tables& tables() {
  static const Tables built = [] {
    constexpr std::uint32_t kLimit = 46341;
    std::vector<bool> composite(kLimit + 1);
    Tables t;
    for (std::uint32_t i = 3; i <= kLimit; i += 2) {
      if (composite[i]) continue;
      t.base.push_back(i);
      if (i < kReach) {
        Addend a{i, (i - 1) / 2, 0, {}};
        a.text[0] = '=';
        char* const end = std::to_chars(a.text + 1, a.text + 7, i).ptr;
        *end = '+';
        a.length = static_cast<std::uint32_t>(end - a.text - 1);
        t.addends.push_back(a);
        t.halves.push_back(a.half);
      }
      for (std::uint64_t m = std::uint64_t{i} * i; m <= kLimit; m += 2 * i) composite[m] = true;
    }
    return t;
  }();
  return built;
}

void OddWindow::sieve(std::int64_t low, std::int64_t high) {
  low_ = low;
  const auto size = static_cast<std::size_t>((high - low) / 2 + 1);
  // Two words of slack, so bits_at may read a word past the last bit.
  const std::size_t words = size / 64 + 3;
  bits_.assign(words, ~std::uint64_t{0});
  // The primes below 64 a word at a time: the multiples of p among a
  // word's 64 odd numbers are every p-th bit from some residue on.
  for (const SmallPrime& small : kSmallPrimes) {
    const std::int64_t p = small.prime;
    if (p * p > high) break;
    std::int64_t m = (low + p - 1) / p * p;
    if (m % 2 == 0) m += p;
    auto residue = static_cast<std::uint32_t>(((m - low) / 2) % p);
    for (std::size_t w = 0; w < words; ++w) {
      bits_[w] &= ~small.every[residue];
      residue += small.step;
      if (residue >= small.prime) residue -= small.prime;
    }
    if (low <= p && p <= high) {  // p itself passes
      const auto i = static_cast<std::size_t>((p - low) / 2);
      bits_[i >> 6] |= std::uint64_t{1} << (i & 63);
    }
  }
  for (const std::uint32_t prime : tables().base) {
    const std::int64_t p = prime;
    if (p < 64) continue;  // done above
    if (p * p > high) break;
    // Odd multiples from p*p up: p itself, and 1 and 3, stay passing.
    std::int64_t m = std::max(p * p, (low + p - 1) / p * p);
    if (m % 2 == 0) m += p;
    for (auto i = static_cast<std::size_t>((m - low) / 2); i < size; i += static_cast<std::size_t>(p)) {
      bits_[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
    }
  }
}

}  // namespace primesum
