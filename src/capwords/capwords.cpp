// The word capitaliser: its paths, the fastest chosen, and the program.
#include "capwords/capwords.hpp"

#include <cstddef>

#include "capwords/vectors.hpp"

namespace capwords {

bool path_available(Path path) {
  switch (path) {
    case Path::bytewise:
      return true;
    case Path::sse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case Path::avx2:
#if defined(CAPWORDS_X86)
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
#else
      return false;
#endif
    case Path::avx512:
#if defined(CAPWORDS_X86)
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
#else
      return false;
#endif
  }
  return false;
}

Path best_path() {
  static const Path best = [] {
    for (const Path path : {Path::avx512, Path::avx2, Path::sse2}) {
      if (path_available(path)) return path;
    }
    return Path::bytewise;
  }();
  return best;
}

std::size_t Capitalizer::transform(char* data, std::size_t size) {
  Progress done{0, 0};
  switch (path_) {
    case Path::bytewise:
      break;
    case Path::sse2:
      done = chunks_sse2(data, size, in_word_);
      break;
#if defined(CAPWORDS_X86)
    case Path::avx2:
      done = chunks_avx2(data, size, in_word_);
      break;
    case Path::avx512:
      done = chunks_avx512(data, size, in_word_);
      break;
#else
    default:
      break;
#endif
  }
  // The tail, shorter than a chunk.
  const std::size_t tail = transform_bytewise(data + done.read, size - done.read);
  if (done.written != done.read) std::memmove(data + done.written, data + done.read, tail);
  return done.written + tail;
}

void run(console::Input& in, console::Output& out) {
  // Each piece of input is read straight into the output block and
  // rewritten where it lies: no copy between the two.
  constexpr std::size_t kLeast = std::size_t{1} << 16;
  Capitalizer machine;
  const auto rewrite = [&machine](char* data, std::size_t size) { return machine.transform(data, size); };
  while (in.read_through(out, kLeast, rewrite) != 0) {
  }
}

}  // namespace capwords
