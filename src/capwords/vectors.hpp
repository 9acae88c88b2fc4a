// The machine's vector paths: 64 bytes at a time, classified into masks,
// the word state of every byte worked out at once, the kept bytes packed.
#pragma once

#include <cstddef>

namespace capwords {

/// The bytes a vector path takes at a time.
inline constexpr std::size_t kChunk = 64;

/// Where a path stopped: bytes read and bytes kept. Paths take whole chunks;
/// the tail is left to the byte-wise machine.
struct Progress {
  std::size_t read;
  std::size_t written;
};

/// Takes the whole chunks of `size` bytes at `data` with SSE2, carrying the
/// word state in `in_word`, and packs the kept bytes to the front.
Progress chunks_sse2(char* data, std::size_t size, bool& in_word);

#if defined(__x86_64__) || defined(__i386__)
#define CAPWORDS_X86 1
/// The same with AVX2, kept bytes packed by an SSSE3 shuffle table.
Progress chunks_avx2(char* data, std::size_t size, bool& in_word);
/// The same with AVX-512, kept bytes packed by VBMI2's compress.
Progress chunks_avx512(char* data, std::size_t size, bool& in_word);
#endif

}  // namespace capwords
