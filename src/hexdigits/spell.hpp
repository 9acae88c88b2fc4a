// Spelling a number: the eight hexadecimal digits of its 32-bit pattern,
// most significant first, separated by blanks, and a line end.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hexdigits {

#if defined(__SSE2__)
// The four bytes of `value`, most significant first, split into their eight
// nibbles in order, one a byte.
[[gnu::always_inline]] inline __m128i nibbles_of(std::uint32_t value) {
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(__builtin_bswap32(value)));
  const __m128i low_nibble = _mm_set1_epi8(0x0f);
  return _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibble), _mm_and_si128(bytes, low_nibble));
}

// Writes the eight digit characters in the low half of `digits` at `out`,
// each followed by a blank and the last by a line end: one 16-byte store.
[[gnu::always_inline]] inline char* store_line(char* out, __m128i digits) {
  const __m128i gaps = _mm_setr_epi8(' ', ' ', ' ', ' ', ' ', ' ', ' ', '\n', 0, 0, 0, 0, 0, 0, 0, 0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(digits, gaps));
  return out + 16;
}
#endif

// The line of `value`, written at `out`; returns the end.
[[gnu::always_inline]] inline char* put_line(char* out, std::uint32_t value) {
#if defined(__SSE2__)
  // Each nibble made a digit: '0' added, and the distance to 'A' for 10 up.
  const __m128i nibbles = nibbles_of(value);
  const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
  return store_line(out, _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters));
#else
  constexpr char kHex[] = "0123456789ABCDEF";
  for (int k = 7; k >= 0; --k) {
    // The pattern is unsigned, so the shift brings in zeros: 0 to 15.
    *out++ = kHex[(value >> (4 * k)) & 15u];
    *out++ = k == 0 ? '\n' : ' ';
  }
  return out;
#endif
}

}  // namespace hexdigits
