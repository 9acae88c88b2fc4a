// The group search: the first addend of 64 numbers at once, from the sieve.
#pragma once

#include <cstdint>

#include "primesum/primesum.hpp"
#include "primesum/sieve.hpp"

namespace primesum {

/// A group search: for lanes 0-63 (the numbers n = first + 2 * lane, where
/// `top` is the window index of first - 1), tries the addends in order and
/// notes in taken[lane] the position of the first that splits n, for every
/// lane set in `open`; returns the lanes no addend split.
using Search = std::uint64_t (*)(const OddWindow& window, std::int64_t top, std::uint64_t open,
                                 std::uint16_t* taken);

/// The group search of `path`, which must be available.
Search search_on(Path path);

}  // namespace primesum
