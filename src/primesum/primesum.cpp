#include "primesum/primesum.hpp"

#include <algorithm>
#include <bit>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "console/parse.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PRIMESUM_X86 1
#else
#define PRIMESUM_X86 0
#endif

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

// The sieve reaches this far below each number for its first addend. The
// smallest first addend of every even number below 2^31 is far smaller
// (a few hundred at most), so the fallback search past it never runs in
// practice, but it keeps the answer exact whatever the numbers.
constexpr std::int64_t kReach = 4096;
// Numbers walked per sieved window: the window stays in the cache.
constexpr std::int64_t kChunk = std::int64_t{1} << 17;

// An odd first addend with its decimal digits at hand.
struct Addend {
  std::uint32_t value;
  std::uint32_t half;    // (value - 1) / 2: its distance in a sieve of odd numbers
  std::uint32_t length;  // of its digits
  char text[8];          // '=', its digits, '+': the middle of a line
};

struct Tables {
  std::vector<std::uint32_t> base;    // odd primes up to 46341, past the root of 2^31
  std::vector<Addend> addends;        // odd primes below kReach
  std::vector<std::uint32_t> halves;  // their halves, packed for the group search
};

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

// Which odd numbers of [low, high] pass is_prime, by a sieve of
// Eratosthenes over the odd numbers only, one bit each. Every even number
// passing is_prime is below 4, and the walk never asks about one.
class OddWindow {
 public:
  /// Sieves the odd numbers of [low, high]; low is odd and not negative.
  void sieve(std::int64_t low, std::int64_t high) {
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
constexpr int kLanes = 64;

// The longest line, as put_line may write it (it copies 16 bytes at a time).
constexpr std::size_t kLongestLine = 48;

// The four digits of every number below 10000 and a line end, in the first
// five bytes of a word: one store writes them, and the rest of the word is
// overwritten by what follows.
constexpr auto kFourDigitsAndLineEnd = [] {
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
constexpr Addend kTwo{2, 0, 1, {'=', '2', '+', 0, 0, 0, 0, 0}};

// Writes "n=j+k" and a line end at `p`, for any n and j; returns the end.
char* put_any_line(char* p, std::int64_t n, std::int64_t j) {
  p = std::to_chars(p, p + 20, n).ptr;
  *p++ = '=';
  p = std::to_chars(p, p + 20, j).ptr;
  *p++ = '+';
  p = std::to_chars(p, p + 20, n - j).ptr;
  *p++ = '\n';
  return p;
}

// Writes "n=j+(n-j)" and a line end at `p` for n of five digits or more
// whose last four, `low`, are at least j: n - j then differs from n only in
// those four, and both are copies of the digits above them (`upper`, held
// in a value so that stores of lines cannot be taken to change it; its
// first `upper_length` bytes count) and a table entry. Returns the end.
char* put_common_line(char* p, std::uint64_t upper, int upper_length, int low, const Addend& addend) {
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
std::uint64_t upper_text(const Decimal& n) {
  std::uint64_t upper;
  std::memcpy(&upper, n.upper_digits(), sizeof upper);
  return upper;
}

// Writes "n=j+(n-j)" and a line end at `p`, j < n; returns the end. At
// most kLongestLine bytes are written. Nearly always the common line.
char* put_line(char* p, const Decimal& n, const Addend& addend) {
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
char* put_group(char* p, Decimal& digits, const Addend* addends, const std::uint16_t* taken) {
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

void put_line(console::Output& out, const Decimal& n, const Addend& addend) {
  out.commit(put_line(out.reserve(kLongestLine), n, addend));
}

// The same for any n and j.
void put_line(console::Output& out, std::int64_t n, std::int64_t j) {
  out.commit(put_any_line(out.reserve(kLongestLine), n, j));
}

// The first addend of an even n whose small addends were all tried.
std::int64_t far_addend(std::int64_t n) {
  for (std::int64_t j = kReach + 1; j < n; j += 2) {
    if (is_prime(static_cast<std::int32_t>(j)) && is_prime(static_cast<std::int32_t>(n - j))) {
      return j;
    }
  }
  return 0;
}

// The group search: for lanes 0-63 (the numbers n = first + 2 * lane, where
// `top` is the window index of first - 1), tries the addends in order and
// notes in taken[lane] the position of the first that splits n, for every
// lane set in `open`; returns the lanes no addend split. One word of the
// sieve answers an addend for all 64 lanes at once.
std::uint64_t search_plain(const OddWindow& window, std::int64_t top, std::uint64_t open,
                           std::uint16_t* taken) {
  const std::vector<std::uint32_t>& halves = tables().halves;
  for (std::size_t k = 0; open != 0 && k < halves.size(); ++k) {
    std::uint64_t hit = open & window.bits_at(top - halves[k]);
    open &= ~hit;
    for (; hit != 0; hit &= hit - 1) taken[std::countr_zero(hit)] = static_cast<std::uint16_t>(k);
  }
  return open;
}

#if PRIMESUM_X86
// The same, noting the addend for all 64 lanes with vector blends instead
// of a branch per lane.
__attribute__((target("avx2"))) std::uint64_t search_avx2(const OddWindow& window, std::int64_t top,
                                                          std::uint64_t open, std::uint16_t* taken) {
  const std::vector<std::uint32_t>& halves = tables().halves;
  const __m256i lane_bits = _mm256_setr_epi16(0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400,
                                              0x800, 0x1000, 0x2000, 0x4000, static_cast<short>(0x8000));
  __m256i found[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                      _mm256_setzero_si256()};
  for (std::size_t k = 0; open != 0 && k < halves.size(); ++k) {
    const std::uint64_t hit = open & window.bits_at(top - halves[k]);
    open &= ~hit;
    const __m256i mark = _mm256_set1_epi16(static_cast<short>(k));
    for (int part = 0; part < 4; ++part) {
      const __m256i bits = _mm256_set1_epi16(static_cast<short>((hit >> (16 * part)) & 0xffff));
      const __m256i chosen = _mm256_cmpeq_epi16(_mm256_and_si256(bits, lane_bits), lane_bits);
      found[part] = _mm256_blendv_epi8(found[part], mark, chosen);
    }
  }
  for (int part = 0; part < 4; ++part) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(taken + 16 * part), found[part]);
  }
  return open;
}

__attribute__((target("avx512f,avx512bw"))) std::uint64_t search_avx512(const OddWindow& window,
                                                                       std::int64_t top, std::uint64_t open,
                                                                       std::uint16_t* taken) {
  const std::vector<std::uint32_t>& halves = tables().halves;
  __m512i low = _mm512_setzero_si512();
  __m512i high = _mm512_setzero_si512();
  for (std::size_t k = 0; open != 0 && k < halves.size(); ++k) {
    const std::uint64_t hit = open & window.bits_at(top - halves[k]);
    open &= ~hit;
    const __m512i mark = _mm512_set1_epi16(static_cast<short>(k));
    low = _mm512_mask_mov_epi16(low, static_cast<__mmask32>(hit), mark);
    high = _mm512_mask_mov_epi16(high, static_cast<__mmask32>(hit >> 32), mark);
  }
  _mm512_storeu_si512(taken, low);
  _mm512_storeu_si512(taken + 32, high);
  return open;
}
#endif

using Search = std::uint64_t (*)(const OddWindow&, std::int64_t, std::uint64_t, std::uint16_t*);

Search search_on(Path path) {
  switch (path) {
#if PRIMESUM_X86
    case Path::avx2:
      return search_avx2;
    case Path::avx512:
      return search_avx512;
#endif
    default:
      return search_plain;
  }
}

// The lines of the even numbers of [low, high], all past kReach, 64 at a
// time: the group search finds each number's addend (about 30 addends close
// a group), then the lines are written. `digits` holds low and is left
// holding the number after high.
void split_in_groups(const OddWindow& window, std::int64_t low, std::int64_t high, Decimal& digits,
                     console::Output& out, Search search) {
  const std::vector<Addend>& addends = tables().addends;
  const std::size_t room = std::min<std::size_t>(kLanes * kLongestLine, out.capacity());
  alignas(64) std::array<std::uint16_t, kLanes> taken{};
  for (std::int64_t group = low; group <= high; group += 2 * kLanes) {
    const auto lanes = static_cast<int>(std::min<std::int64_t>(kLanes, (high - group) / 2 + 1));
    const std::uint64_t all = lanes == kLanes ? ~std::uint64_t{0} : (std::uint64_t{1} << lanes) - 1;
    const std::uint64_t open = search(window, window.index(group - 1), all, taken.data());
    // Lines go straight into the output buffer, a group's worth of room at
    // a time (less when the buffer is smaller).
    char* p = out.reserve(room);
    if (open == 0 && lanes == kLanes && room == kLanes * kLongestLine && digits.upper_length() > 0) {
      out.commit(put_group(p, digits, addends.data(), taken.data()));
      continue;
    }
    char* limit = p + room - kLongestLine;
    for (int lane = 0; lane < lanes; ++lane, digits.add_two()) {
      if (((open >> lane) & 1) != 0) [[unlikely]] {
        // No addend below kReach: the exact search past it.
        out.commit(p);
        const std::int64_t n = group + 2 * lane;
        if (const std::int64_t j = far_addend(n); j != 0) put_line(out, n, j);
        p = out.reserve(room);
        limit = p + room - kLongestLine;
        continue;
      }
      if (p > limit) [[unlikely]] {
        out.commit(p);
        p = out.reserve(room);
        limit = p + room - kLongestLine;
      }
      p = put_line(p, digits, addends[taken[static_cast<std::size_t>(lane)]]);
    }
    out.commit(p);
  }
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

bool path_available(Path path) {
  switch (path) {
    case Path::plain:
      return true;
    case Path::avx2:
#if PRIMESUM_X86
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
    case Path::avx512:
#if PRIMESUM_X86
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
      return false;
#endif
  }
  return false;
}

Path best_path() {
  static const Path best = path_available(Path::avx512) ? Path::avx512
                           : path_available(Path::avx2) ? Path::avx2
                                                        : Path::plain;
  return best;
}

void walk(std::int64_t first, std::int64_t last, console::Output& out, Path path) {
  // Below 3 (odd walks) and 4 (even walks) no addend from 2 up lies below
  // the number, so nothing is written there: start past them.
  const bool odd = (first % 2) != 0;
  first = std::max(first, odd ? std::int64_t{3} : std::int64_t{4});
  if (first > last) return;
  if (first == 4) {
    out.put("4=2+2\n");  // the one even number whose addends are even
    first = 6;
  }

  const Tables& t = tables();
  OddWindow window;
  Decimal digits(first);
  for (std::int64_t low = first; low <= last;) {
    const std::int64_t high = std::min(last, low + 2 * (kChunk - 1));
    // Every n - j the search looks at is odd and lies in this window.
    window.sieve(std::max(std::int64_t{1}, (low - kReach - 1) | 1), high);
    if (!odd && low > kReach) {
      split_in_groups(window, low, high, digits, out, search_on(path));
      low = high + 2;
      continue;
    }
    for (std::int64_t n = low; n <= high; n += 2, digits.add_two()) {
      if (odd) {
        // For odd n the addend 2 is the only candidate: any other addend
        // that passes is an odd prime, leaving an even n-j that passes only
        // when it is 2, and then j = n-2 and 2 was the answer already.
        if (window.passes_at(window.index(n - 2))) put_line(out, digits, kTwo);
        continue;
      }
      // For even n from 6 the addend 2 leaves an even n-2 from 4: composite.
      const std::int64_t top = window.index(n - 1);
      const Addend* found = nullptr;
      for (const Addend& a : t.addends) {
        if (a.value >= n) break;
        if (window.passes_at(top - a.half)) {
          found = &a;
          break;
        }
      }
      if (found != nullptr) {
        put_line(out, digits, *found);
      } else if (n > kReach) {
        if (const std::int64_t j = far_addend(n); j != 0) put_line(out, n, j);
      }
    }
    low = high + 2;
  }
}

void run(console::Input& in, console::Output& out) {
  constexpr std::string_view kExpected = "expected an integer from -2147483648 to 2147483647";
  for (;;) {
    const auto a = in.token();
    if (!a) return;
    const auto first_read = console::parse_int32(a->text);
    if (!first_read || a->truncated) console::bad_token(kExpected, *a);
    std::int64_t first = *first_read;
    if (first == 0) {
      // A pair starting with 0 ends the run; its second number is read
      // (when there is one) but not looked at.
      (void)in.token();
      return;
    }
    const auto b = in.token();
    if (!b) console::bad_end("expected the second number of the pair", in);
    const auto last_read = console::parse_int32(b->text);
    if (!last_read || b->truncated) console::bad_token(kExpected, *b);
    std::int64_t last = *last_read;

    // Truncating remainders: only positive odd bounds are moved.
    if (first % 2 == 1) first += 1;
    if (last % 2 == 1) last -= 1;
    walk(first, last, out);
    out.put('\n');
  }
}

}  // namespace primesum
