// Scanning plain input where it lies in the buffer, sixteen bytes at a time:
// for the fast paths that read records and numbers without the token reader.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/input.hpp"

namespace console {

/// The white space among the 64 bytes at `p` (all readable): bit i set
/// when byte i is white space as is_space says. `nul` is set when any of
/// the bytes is a NUL.
inline std::uint64_t space_bits64(const char* p, bool& nul) {
#if defined(__SSE2__)
  std::uint64_t spaces = 0;
  __m128i zeros = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i blanks = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
    // '\t' '\n' '\v' '\f' '\r' are 9 to 13: moved to -128 to -124, the
    // only bytes that then compare below -123.
    const __m128i controls =
        _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(128 - 9))), _mm_set1_epi8(-123));
    spaces |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(blanks, controls))))
              << (16 * i);
    zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
  }
  nul = _mm_movemask_epi8(zeros) != 0;
  return spaces;
#else
  std::uint64_t spaces = 0;
  nul = false;
  for (int i = 0; i < 64; ++i) {
    spaces |= static_cast<std::uint64_t>(is_space(static_cast<unsigned char>(p[i]))) << i;
    nul = nul || p[i] == '\0';
  }
  return spaces;
#endif
}

/// Finds the white-space-separated fields of a buffer 64 bytes at a time,
/// without a branch per byte: the field boundaries are bits of masks. The
/// buffer must start at white space or at the start of a field, and have
/// 128 readable bytes past `limit`. It looks at the 64-byte blocks that
/// start before `limit`: every field whose white space after it lies in
/// them is found (so every field that ends before `limit`), up to the first
/// block holding a NUL byte, where it stops.
class FieldScanner {
 public:
  FieldScanner(const char* begin, const char* limit) : block_(begin), limit_(limit) { load(); }

  /// The next field's start and length, or false when there is none that
  /// the scanner can see.
  bool next(const char*& start, std::size_t& length) {
    while (starts_ == 0) {
      if (!advance()) return false;
    }
    start = block_ + std::countr_zero(starts_);
    starts_ &= starts_ - 1;
    while (ends_ == 0) {
      if (!advance()) return false;
    }
    length = static_cast<std::size_t>(block_ + std::countr_zero(ends_) - start);
    ends_ &= ends_ - 1;
    return true;
  }

 private:
  bool advance() {
    block_ += 64;
    return load();
  }
  bool load() {
    starts_ = ends_ = 0;
    if (block_ >= limit_) return false;
    bool nul;
    const std::uint64_t spaces = space_bits64(block_, nul);
    if (nul) {
      limit_ = block_;  // left to the token reader from here on
      return false;
    }
    // Bit i of `before`: byte i - 1 is white space (or the start).
    const std::uint64_t before = (spaces << 1) | space_before_;
    space_before_ = spaces >> 63;
    starts_ = ~spaces & before;
    ends_ = spaces & ~before;
    return true;
  }

  const char* block_;
  const char* limit_;
  std::uint64_t starts_ = 0;  // fields starting in this block, not yet handed out
  std::uint64_t ends_ = 0;    // white space right after a field, not yet handed out
  std::uint64_t space_before_ = 1;
};

/// Copies the `length` bytes at `text` into the 32 bytes at `field`, blanks
/// after them; `length` is at most 32 and 32 bytes at `text` are readable.
inline void copy_blank_padded32(char* field, const char* text, std::size_t length) {
#if defined(__SSE2__)
  const __m128i count = _mm_set1_epi8(static_cast<char>(length));
  const __m128i blanks = _mm_set1_epi8(' ');
  const __m128i first = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i second = _mm_add_epi8(first, _mm_set1_epi8(16));
  const auto half = [&](std::size_t offset, __m128i index) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + offset));
    const __m128i keep = _mm_cmplt_epi8(index, count);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(field + offset),
                     _mm_or_si128(_mm_and_si128(keep, bytes), _mm_andnot_si128(keep, blanks)));
  };
  half(0, first);
  half(16, second);
#else
  std::memset(field, ' ', 32);
  std::memcpy(field, text, length);
#endif
}

}  // namespace console
