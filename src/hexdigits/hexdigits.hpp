// Each number as the eight hexadecimal digits of its 32-bit pattern.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/input.hpp"
#include "console/output.hpp"

namespace hexdigits {

/// Writes the eight hexadecimal digits of `value`, most significant first,
/// upper case, separated by single blanks, and a line end: 16 bytes.
char* format_digits(char* out, std::uint32_t value);

/// The ways plain numbers can be read straight from the input buffer: their
/// digits eight bytes at a time in words, or sixteen at a time with SSSE3
/// shuffles.
enum class Path { words, ssse3 };

/// Whether this processor can take `path`.
bool path_available(Path path);

/// The fastest path this processor can take.
Path best_path();

/// The whole program: asks for a count and the numbers, and writes one
/// line of digits per number as soon as it is read. A number is a decimal
/// integer from -2147483648 to 4294967295 (taken modulo 2^32); anything
/// else, or too few numbers, is bad input.
void run(console::Input& in, console::Output& out);

/// How the numbers of a long input from a file are shared between two
/// processors (console::Source::shared_size): in pieces of `piece` bytes,
/// once at least `after` bytes of numbers are left. Only the work is
/// shared: every byte written and every error line is as one thread makes
/// them.
struct Sharing {
  std::size_t piece = std::size_t{1} << 18;
  std::uint64_t after = std::uint64_t{2} << 20;
};

/// run, reading plain numbers on `path`, which must be available, and
/// sharing the work as `sharing` says.
void run(console::Input& in, console::Output& out, Path path, const Sharing& sharing = {});

}  // namespace hexdigits
