// Splitting the numbers of a range, in steps of two, into two parts that
// pass the prime test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/input.hpp"
#include "console/output.hpp"

namespace primesum {

/// The prime test: 1 for every prime and for every argument below 4 (0, 1
/// and all negative numbers pass), 0 for every composite from 4 up. The
/// answer is that of trial division by every integer from 2 up to the
/// square root, found here by a deterministic Miller-Rabin test.
int is_prime(std::int32_t x);

/// The ways the search for addends can note, for 64 numbers at once, which
/// addend split each: a branch per number, or AVX2 or AVX-512 blends.
enum class Path { plain, avx2, avx512 };

/// Whether this processor can take `path`.
bool path_available(Path path);

/// The fastest path this processor can take.
Path best_path();

/// Writes one line "n=j+(n-j)" for each n = first, first+2, ... not above
/// last, j being the smallest first addend from 2 up, below n, for which
/// both j and n-j pass is_prime; numbers without such a j write nothing.
/// The bounds are taken as they are (already adjusted to even). `path`
/// must be available.
void walk(std::int64_t first, std::int64_t last, console::Output& out, Path path = best_path());

/// How many bytes of lines the program writes at a time: 1 MiB, four
/// times the usual block, as its outputs run to hundreds of megabytes and
/// the system takes them into a file faster in fewer, larger writes.
inline constexpr std::size_t kOutputBlock = std::size_t{1} << 20;

/// The whole program: reads pairs of numbers until end of input or a pair
/// whose first number is 0, walks each (an odd positive first number raised
/// by one, an odd positive second number lowered by one) and ends each
/// pair's lines with an empty line. A token that is not a 32-bit integer,
/// or a pair cut off by the end of input, is bad input.
void run(console::Input& in, console::Output& out);

}  // namespace primesum
