// The group search, plain and with AVX2 or AVX-512 blends, and the choice
// among them.
#include "primesum/search.hpp"

#include <bit>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// On x86 the vector searches are compiled per function through target attributes, so the build
// need not assume AVX; path_available checks the processor at run time.
#define PRIMESUM_X86 1
#else
#define PRIMESUM_X86 0
#endif

namespace primesum {
namespace {

// The search with a branch per lane found: one word of the sieve answers
// an addend for all 64 lanes at once.
std::uint64_t search_plain(const OddWindow& window, std::int64_t top, std::uint64_t open,
                           std::uint16_t* taken) {
  const std::vector<std::uint32_t>& halves = tables().halves;
  // Addends are tried from the smallest up, so each lane keeps its smallest one. The loop stops
  // once no lane is open. Bit j of bits_at(top - halves[k]) answers n - addend for lane j, because
  // n = first + 2j puts n - (2*half + 1) at index top - half + j.
  for (std::size_t k = 0; open != 0 && k < halves.size(); ++k) {
    std::uint64_t hit = open & window.bits_at(top - halves[k]);
    open &= ~hit;
    // hit &= hit - 1 drops the lowest lane set. Each lane is written once, as its bit leaves open.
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
  // Slot i of a 16-slot part holds bit i, so masking the broadcast hit bits and comparing gives
  // all ones exactly in the slots found.
  const __m256i lane_bits = _mm256_setr_epi16(0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400,
                                              0x800, 0x1000, 0x2000, 0x4000, static_cast<short>(0x8000));
  // Four vectors of sixteen 16-bit slots cover the 64 lanes. Unlike the plain search, all 64
  // entries are stored, and lanes never found hold 0.
  __m256i found[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                      _mm256_setzero_si256()};
  for (std::size_t k = 0; open != 0 && k < halves.size(); ++k) {
    const std::uint64_t hit = open & window.bits_at(top - halves[k]);
    open &= ~hit;
    // k fits in 16 bits: the addends are odd primes below kReach, fewer than 2048.
    const __m256i mark = _mm256_set1_epi16(static_cast<short>(k));
    for (int part = 0; part < 4; ++part) {
      const __m256i bits = _mm256_set1_epi16(static_cast<short>((hit >> (16 * part)) & 0xffff));
      const __m256i chosen = _mm256_cmpeq_epi16(_mm256_and_si256(bits, lane_bits), lane_bits);
      // cmpeq yields 0 or 0xffff per slot, so the bytewise blend moves whole 16-bit marks.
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
    // The 64-bit hit splits into two 32-lane masks: low takes lanes 0-31 and high takes lanes
    // 32-63.
    low = _mm512_mask_mov_epi16(low, static_cast<__mmask32>(hit), mark);
    high = _mm512_mask_mov_epi16(high, static_cast<__mmask32>(hit >> 32), mark);
  }
  _mm512_storeu_si512(taken, low);
  _mm512_storeu_si512(taken + 32, high);
  return open;
}
#endif

}  // namespace

Search search_on(Path path) {
  switch (path) {
#if PRIMESUM_X86
    case Path::avx2:
      return search_avx2;
    case Path::avx512:
      return search_avx512;
#endif
    // Off x86 the vector paths land here, as does any value outside the enumerators.
    default:
      return search_plain;
  }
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
  // Decided once, at the first call, preferring AVX-512, then AVX2, then plain.
  static const Path best = path_available(Path::avx512) ? Path::avx512
                           : path_available(Path::avx2) ? Path::avx2
                                                        : Path::plain;
  return best;
}

}  // namespace primesum
