// The prime test, answered as trial division would answer it.
#include <cstdint>

#include "primesum/primesum.hpp"

namespace primesum {
namespace {

std::uint64_t pow_mod(std::uint64_t base, std::uint64_t exponent, std::uint64_t modulus) {
  std::uint64_t result = 1;
  base %= modulus;
  while (exponent > 0) {
    if (exponent & 1) result = result * base % modulus;
    base = base * base % modulus;
    exponent >>= 1;
  }
  return result;
}

// Miller-Rabin round for an odd n > a: false means n is certainly composite.
bool strong_probable_prime(std::uint64_t n, std::uint64_t a) {
  std::uint64_t d = n - 1;
  int s = 0;
  while ((d & 1) == 0) {
    d >>= 1;
    ++s;
  }
  std::uint64_t x = pow_mod(a, d, n);
  if (x == 1 || x == n - 1) return true;
  for (int r = 1; r < s; ++r) {
    x = x * x % n;
    if (x == n - 1) return true;
  }
  return false;
}

}  // namespace

int is_prime(std::int32_t x) {
  if (x < 4) return 1;
  if (x % 2 == 0 || x % 3 == 0) return 0;
  for (const std::int32_t p : {5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
    if (x % p == 0) return x == p ? 1 : 0;
  }
  if (x < 41 * 41) return 1;
  // Bases 2, 7 and 61 decide every number below 4,759,123,141.
  const auto n = static_cast<std::uint64_t>(x);
  for (const std::uint64_t a : {std::uint64_t{2}, std::uint64_t{7}, std::uint64_t{61}}) {
    if (!strong_probable_prime(n, a)) return 0;
  }
  return 1;
}

}  // namespace primesum
