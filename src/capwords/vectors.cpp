// The machine's vector paths: SSE2, AVX2 and AVX-512.
#include "capwords/vectors.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "capwords/capwords.hpp"

namespace capwords {
namespace {

// Turns the bytes of a chunk whose bits are set in `mask` (lower-case
// letters) into capitals.
void capitalize(char* chunk, std::uint64_t mask) {
#if defined(__SSE2__)
  const __m128i select = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  const __m128i difference = _mm_set1_epi8(32);
  for (int part = 0; part < 4; ++part, mask >>= 16) {
    if ((mask & 0xffff) == 0) continue;
    // Spread the 16 bits over 16 bytes, one bit per byte.
    const __m128i spread = _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(mask & 0xff)),
                                              _mm_set1_epi8(static_cast<char>((mask >> 8) & 0xff)));
    const __m128i chosen = _mm_cmpeq_epi8(_mm_and_si128(spread, select), select);
    auto* at = reinterpret_cast<__m128i*>(chunk + 16 * part);
    _mm_storeu_si128(at, _mm_sub_epi8(_mm_loadu_si128(at), _mm_and_si128(chosen, difference)));
  }
#else
  for (; mask != 0; mask &= mask - 1) chunk[std::countr_zero(mask)] -= 32;
#endif
}

// The machine's state after each byte of a 64-byte chunk, for all 64 at once.
struct ChunkState {
  std::uint64_t in_before;  // bit i: in a word before byte i
  std::uint64_t in_after;   // bit i: in a word after byte i
};

// Split the chunk into runs of non-space bytes; a byte is in a word unless
// it is a space or belongs to the run of non-letters that opens a run begun
// between words (after a space, or at the chunk start when the machine was
// between words). Adding the starts to the neutral bits carries through each
// opening run of neutral bytes and clears it.
inline ChunkState chunk_state(std::uint64_t letter, std::uint64_t space, bool in_word) {
  const std::uint64_t carry = in_word ? 1 : 0;
  const std::uint64_t non_space = ~space;
  const std::uint64_t neutral = non_space & ~letter;
  const std::uint64_t run_starts = non_space & ((space << 1) | (carry ^ 1));
  const std::uint64_t starts = run_starts & neutral;
  const std::uint64_t opening = neutral & ~(neutral + starts);
  const std::uint64_t in_after = non_space & ~opening;
  return {(in_after << 1) | carry, in_after};
}

}  // namespace

ByteClasses classify(const char* chunk) {
#if defined(__SSE2__)
  ByteClasses masks{0, 0, 0, 0};
  const __m128i a = _mm_set1_epi8('a');
  const __m128i z_span = _mm_set1_epi8(25);
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i dot = _mm_set1_epi8('.');
  for (int part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + 16 * part));
    // x - 'a' taken unsigned lies in 0..25 exactly for the letters a-z.
    const __m128i from_a = _mm_sub_epi8(v, a);
    const __m128i lower = _mm_cmpeq_epi8(_mm_min_epu8(from_a, z_span), from_a);
    const __m128i folded = _mm_sub_epi8(_mm_or_si128(v, case_bit), a);
    const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(folded, z_span), folded);
    const int shift = 16 * part;
    const auto bits = [&](__m128i m) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(m))) << shift;
    };
    masks.lower |= bits(lower);
    masks.letter |= bits(letter);
    masks.space |= bits(_mm_cmpeq_epi8(v, blank));
    masks.period |= bits(_mm_cmpeq_epi8(v, dot));
  }
  return masks;
#else
  return classify_bytewise(chunk);
#endif
}

Progress chunks_sse2(char* data, std::size_t size, bool& in_word) {
  // Kept bytes are not moved chunk by chunk: [kept_from, r) is a stretch of
  // kept bytes not yet moved down to w, moved in one piece when a dropped
  // byte ends it. Dropped bytes are rare, so the pieces are long.
  std::size_t w = 0;
  std::size_t kept_from = 0;
  const auto move_kept = [&](std::size_t end) {
    const std::size_t length = end - kept_from;
    if (w != kept_from) std::memmove(data + w, data + kept_from, length);
    w += length;
  };
  std::size_t r = 0;
  for (; size - r >= kChunk; r += kChunk) {
    const ByteClasses c = classify(data + r);
    const ChunkState state = chunk_state(c.letter, c.space, in_word);
    in_word = (state.in_after >> 63) != 0;
    capitalize(data + r, ~state.in_before & c.lower);
    // Each run of dropped bytes ends the stretch of kept bytes before it.
    std::uint64_t dropped = ~(state.in_before | c.letter | c.space | c.period);
    while (dropped != 0) {
      const auto start = static_cast<std::size_t>(std::countr_zero(dropped));
      const std::uint64_t from_start = dropped >> start;
      const std::size_t length =
          from_start == ~std::uint64_t{0} >> start ? kChunk - start
                                                   : static_cast<std::size_t>(std::countr_one(from_start));
      move_kept(r + start);
      kept_from = r + start + length;
      dropped = start + length >= kChunk ? 0 : dropped & (~std::uint64_t{0} << (start + length));
    }
  }
  move_kept(r);
  return {r, w};
}

#if defined(CAPWORDS_X86)

// For each byte of kept-byte bits, the pshufb pattern that packs those of
// 8 bytes to the front.
struct PackTable {
  std::array<std::array<std::uint8_t, 16>, 256> pattern{};
  constexpr PackTable() {
    for (unsigned bits = 0; bits < 256; ++bits) {
      unsigned k = 0;
      for (unsigned i = 0; i < 8; ++i) {
        if ((bits >> i) & 1) pattern[bits][k++] = static_cast<std::uint8_t>(i);
      }
      for (; k < 16; ++k) pattern[bits][k] = 0x80;
    }
  }
};
constexpr PackTable kPack;

__attribute__((target("avx2,bmi,popcnt"))) Progress chunks_avx2(char* data, std::size_t size, bool& in_word) {
  const __m256i a = _mm256_set1_epi8('a');
  const __m256i z_span = _mm256_set1_epi8(25);
  const __m256i case_bit = _mm256_set1_epi8(0x20);
  const __m256i blank = _mm256_set1_epi8(' ');
  const __m256i dot = _mm256_set1_epi8('.');
  std::size_t w = 0;
  std::size_t r = 0;
  for (; size - r >= kChunk; r += kChunk) {
    __m256i v[2];
    std::uint64_t lower = 0;
    std::uint64_t letter = 0;
    std::uint64_t space = 0;
    std::uint64_t period = 0;
    for (int half = 0; half < 2; ++half) {
      v[half] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + r + 32 * half));
      const __m256i from_a = _mm256_sub_epi8(v[half], a);
      const __m256i is_lower = _mm256_cmpeq_epi8(_mm256_min_epu8(from_a, z_span), from_a);
      const __m256i folded = _mm256_sub_epi8(_mm256_or_si256(v[half], case_bit), a);
      const __m256i is_letter = _mm256_cmpeq_epi8(_mm256_min_epu8(folded, z_span), folded);
      const int shift = 32 * half;
      lower |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(is_lower))} << shift;
      letter |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(is_letter))} << shift;
      space |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v[half], blank)))}
               << shift;
      period |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v[half], dot)))}
                << shift;
    }
    const ChunkState state = chunk_state(letter, space, in_word);
    in_word = (state.in_after >> 63) != 0;
    const std::uint64_t capital = ~state.in_before & lower;
    const std::uint64_t keep = state.in_before | letter | space | period;
    if (capital != 0) {
      const __m256i bit_of_byte = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201u));
      for (int half = 0; half < 2; ++half) {
        // Each byte gets its bit of the capital mask: byte i of the half
        // takes byte i / 8 of the mask and tests bit i % 8 of it.
        const auto bits = static_cast<std::uint32_t>(capital >> (32 * half));
        const __m256i byte_bits = _mm256_shuffle_epi8(
            _mm256_set1_epi32(static_cast<int>(bits)),
            _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3,
                             3, 3, 3));
        const __m256i chosen = _mm256_cmpeq_epi8(_mm256_and_si256(byte_bits, bit_of_byte), bit_of_byte);
        v[half] = _mm256_sub_epi8(v[half], _mm256_and_si256(chosen, case_bit));
      }
    }
    // Pack the kept bytes to w, eight at a time; w never passes r, so every
    // store lands on bytes already loaded.
    char* const out = data;
    alignas(32) char bytes[64];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), v[0]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes + 32), v[1]);
    if (keep == ~std::uint64_t{0}) {
      std::memcpy(out + w, bytes, 64);
      w += 64;
      continue;
    }
    for (int group = 0; group < 8; ++group) {
      const auto bits = static_cast<unsigned>((keep >> (8 * group)) & 0xff);
      const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 8 * group));
      const __m128i packed =
          _mm_shuffle_epi8(eight, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPack.pattern[bits].data())));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + w), packed);
      w += static_cast<std::size_t>(std::popcount(bits));
    }
  }
  return {r, w};
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,popcnt"))) Progress chunks_avx512(char* data,
                                                                                           std::size_t size,
                                                                                           bool& in_word) {
  const __m512i a = _mm512_set1_epi8('a');
  const __m512i z_span = _mm512_set1_epi8(25);
  const __m512i case_bit = _mm512_set1_epi8(0x20);
  const __m512i blank = _mm512_set1_epi8(' ');
  const __m512i dot = _mm512_set1_epi8('.');
  std::size_t w = 0;
  std::size_t r = 0;
  for (; size - r >= kChunk; r += kChunk) {
    const __m512i v = _mm512_loadu_si512(data + r);
    const std::uint64_t lower = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, a), z_span);
    const std::uint64_t letter = _mm512_cmple_epu8_mask(_mm512_sub_epi8(_mm512_or_si512(v, case_bit), a), z_span);
    const std::uint64_t space = _mm512_cmpeq_epi8_mask(v, blank);
    const std::uint64_t period = _mm512_cmpeq_epi8_mask(v, dot);
    const ChunkState state = chunk_state(letter, space, in_word);
    in_word = (state.in_after >> 63) != 0;
    const std::uint64_t keep = state.in_before | letter | space | period;
    const __m512i capitals = _mm512_mask_sub_epi8(v, ~state.in_before & lower, v, case_bit);
    // All 64 bytes are stored at w, the kept ones first: w never passes r,
    // so the store lands only on bytes already loaded.
    _mm512_storeu_si512(data + w, _mm512_maskz_compress_epi8(keep, capitals));
    w += static_cast<std::size_t>(std::popcount(keep));
  }
  return {r, w};
}

#endif

}  // namespace capwords
