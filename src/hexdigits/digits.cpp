// The readers of plain numbers, each compiled for its path, and the choice
// of path.
#include "hexdigits/digits.hpp"

#include "console/messages.hpp"

namespace hexdigits {
namespace {

// The portable path: each number's digits valued eight bytes at a time in 64-bit words, with no
// processor feature needed.
std::int32_t plain_numbers_words(console::Input& in, console::Output& out, std::int32_t wanted) {
  return numbers_in_buffer<WordDigits>(in, out, wanted);
}

const char* scan_numbers_words(const char* begin, const char* scan_limit, const char* starts_before, char*& out,
                               char* out_end) {
  return scan_numbers<WordDigits>(begin, scan_limit, starts_before, out, out_end);
}

#if HEXDIGITS_X86
// Everything it calls is inlined, so the loop is compiled for SSSE3 whole.
__attribute__((target("ssse3"), flatten)) std::int32_t plain_numbers_shuffle(console::Input& in,
                                                                            console::Output& out,
                                                                            std::int32_t wanted) {
  // The same reader with ShuffleDigits; only worth choosing where path_available(Path::ssse3)
  // holds, as these instructions need that processor feature.
  return numbers_in_buffer<ShuffleDigits>(in, out, wanted);
}

__attribute__((target("ssse3"), flatten)) const char* scan_numbers_shuffle(const char* begin,
                                                                           const char* scan_limit,
                                                                           const char* starts_before, char*& out,
                                                                           char* out_end) {
  return scan_numbers<ShuffleDigits>(begin, scan_limit, starts_before, out, out_end);
}
#endif

}  // namespace

// Hands back a function pointer, so callers pick the path once and keep no per-number branch; on
// non-x86 builds every path gets the word reader.
PlainNumbers plain_numbers_on(Path path) {
#if HEXDIGITS_X86
  if (path == Path::ssse3) return plain_numbers_shuffle;
#endif
  (void)path;
  return plain_numbers_words;
}

ScanNumbers scan_numbers_on(Path path) {
#if HEXDIGITS_X86
  if (path == Path::ssse3) return scan_numbers_shuffle;
#endif
  (void)path;
  return scan_numbers_words;
}

// The range named here is the one the readers check: -2147483648 to 4294967295.
const char* expected_number() { return console::_("expected an integer from -2147483648 to 4294967295"); }

bool path_available(Path path) {
  switch (path) {
    case Path::words:
      return true;
    case Path::ssse3:
#if HEXDIGITS_X86
      // Asks the running processor, not the build, whether it has SSSE3.
      return __builtin_cpu_supports("ssse3");
#else
      return false;
#endif
  }
  // Reached only for a value outside the enumerators.
  return false;
}

Path best_path() {
  // A static local: the processor is asked once, on the first call.
  static const Path best = path_available(Path::ssse3) ? Path::ssse3 : Path::words;
  return best;
}

}  // namespace hexdigits
