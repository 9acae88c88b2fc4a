// A long input from a file read in pieces on two processors, the numbers'
// lines written in order.
#pragma once

#include <cstdint>

#include "console/input.hpp"
#include "console/output.hpp"
#include "hexdigits/hexdigits.hpp"

namespace hexdigits {

/// Reads the numbers of a long input from a shared file on both processors,
/// in pieces, and writes their lines in order: as many as `wanted`, or up to
/// the first bad token, which is reported as the token reader reports it.
/// Returns how many it wrote; `in` is left where reading one token at a time
/// goes on (nowhere in particular when all are written, as nothing more is
/// read). Returns 0, having done nothing, for input that is not shared or
/// too short to gain from it.
std::int32_t numbers_in_pieces(console::Input& in, console::Output& out, std::int32_t wanted, Path path,
                               const Sharing& sharing);

}  // namespace hexdigits
