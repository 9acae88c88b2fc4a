#include "scoresheet/order.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

namespace scoresheet {
namespace {

// An average, and where its record stood.
struct SortKey {
  std::uint32_t bits;  // ordered as the averages compare
  std::uint32_t position;
};

// Maps a non-NaN float to an unsigned integer with the same order; both
// zeros map alike, since they compare equal.
std::uint32_t order_bits(float value) {
  if (value == 0.0f) value = 0.0f;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// A stable sort by bits: least significant digit first radix sort, three
// passes of 11 bits, for long stretches; a merge sort for short ones.
void stable_sort_keys(std::span<SortKey> keys, std::vector<SortKey>& scratch) {
  if (keys.size() < 256) {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const SortKey& a, const SortKey& b) { return a.bits < b.bits; });
    return;
  }
  scratch.resize(keys.size());
  SortKey* from = keys.data();
  SortKey* to = scratch.data();
  for (int shift = 0; shift < 32; shift += 11) {
    std::vector<std::size_t> start(2049, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) ++start[((from[i].bits >> shift) & 2047) + 1];
    for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
    for (std::size_t i = 0; i < keys.size(); ++i) to[start[(from[i].bits >> shift) & 2047]++] = from[i];
    std::swap(from, to);
  }
  // Three passes leave the result in the scratch space.
  std::copy(from, from + keys.size(), keys.data());
}

}  // namespace

std::vector<std::uint32_t> order_by_average(const student_list& list, std::int32_t count) {
  std::vector<SortKey> keys(list.size());
  std::vector<std::size_t> nans;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const float average = list[i].average;
    if (std::isnan(average)) nans.push_back(i);
    keys[i] = {std::isnan(average) ? 0 : order_bits(average), static_cast<std::uint32_t>(i)};
  }
  if (count >= 2) {
    // Neighbour exchanges on a strict greater-than never move a record past
    // a NaN average (every comparison with it is false), and fully order
    // each stretch between two such records, keeping equal averages in
    // their order: a stable sort of each stretch gives the same result.
    nans.push_back(keys.size());
    std::vector<SortKey> scratch;
    std::size_t begin = 0;
    for (const std::size_t end : nans) {
      stable_sort_keys(std::span<SortKey>(keys.data() + begin, end - begin), scratch);
      begin = end + 1;
    }
  }
  std::vector<std::uint32_t> order(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].position;
  return order;
}

}  // namespace scoresheet
