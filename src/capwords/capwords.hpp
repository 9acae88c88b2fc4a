// Copies text, writing the first letter of every word as a capital. Words
// are separated by spaces; between words only spaces, periods and letters
// are kept.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/input.hpp"
#include "console/output.hpp"

namespace capwords {

/// The file the program writes, in its working directory (on Windows, the
/// file test.txt at the top of drive D).
inline constexpr const char* kFileName = "d:\\test.txt";

/// The ways the machine can take 64 bytes at a time, slowest first: byte by
/// byte; SSE2 classification with kept bytes moved in stretches; AVX2
/// classification with kept bytes packed by an SSSE3 shuffle table; AVX-512
/// classification straight into masks, with kept bytes packed by VBMI2's
/// compress.
enum class Path { bytewise, sse2, avx2, avx512 };

/// Whether this processor can take `path`.
bool path_available(Path path);

/// The fastest path this processor can take.
Path best_path();

/// The two-state machine, fed one block after another.
class Capitalizer {
 public:
  /// A machine that runs on `path`, which must be available.
  explicit Capitalizer(Path path = best_path()) : path_(path) {}

  /// Rewrites `size` bytes in place and returns how many remain: between
  /// words a lower-case letter becomes its capital and starts a word, an
  /// upper-case letter starts a word, spaces and periods are kept and every
  /// other byte is dropped; in a word every byte is kept, and a space ends
  /// the word. The state carries over to the next block.
  std::size_t transform(char* data, std::size_t size);

  /// The same, one byte at a time: the plain form of the machine.
  std::size_t transform_bytewise(char* data, std::size_t size);

  /// Whether the last byte seen left the machine inside a word.
  bool in_word() const { return in_word_; }

 private:
  Path path_;
  bool in_word_ = false;
};

/// Bit i of each mask describes byte i of a 64-byte chunk.
struct ByteClasses {
  std::uint64_t letter;  // A-Z, a-z
  std::uint64_t lower;   // a-z
  std::uint64_t space;   // 0x20
  std::uint64_t period;  // 0x2E
};

/// Classifies 64 bytes with vector instructions where the machine has them.
ByteClasses classify(const char* chunk);

/// Classifies 64 bytes one at a time.
ByteClasses classify_bytewise(const char* chunk);

/// Bytes read from standard input at a time.
inline constexpr std::size_t kBlockSize = std::size_t{1} << 18;

/// The whole program: copies the input through the machine to the output.
void run(console::Input& in, console::Output& out);

}  // namespace capwords
