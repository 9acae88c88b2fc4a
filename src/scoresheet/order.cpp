// The ordering by average: a stable radix sort of the keys, each stretch between NaNs apart.
#include "scoresheet/order.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "console/system.hpp"

namespace scoresheet {

std::uint32_t AverageOrder::order_bits(float value) {
  if (std::isnan(value)) return kNan;
  if (value == 0.0f) value = 0.0f;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  // Negative numbers below positive ones, each in the order of their
  // magnitude; -inf maps to 0x007fffff, above kNan.
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

void AverageOrder::Free::operator()(Key* keys) const { console::system::free_block(keys, bytes); }

AverageOrder::Keys AverageOrder::allocate(std::size_t size) {
  const std::size_t bytes = std::max<std::size_t>(size, 1) * sizeof(Key);
  void* const block = console::system::allocate_block(bytes);
  if (block == nullptr) throw std::bad_alloc();
  return Keys(static_cast<Key*>(block), Free{bytes});
}

AverageOrder::AverageOrder(std::size_t size) : keys_(allocate(size)) {}

std::span<const AverageOrder::Key> AverageOrder::ordered(std::int32_t count) {
  const std::span<Key> keys(keys_.get(), size_);
  if (count < 2 || size_ < 2) return keys;
  if (unordered_) {
    // Neighbour exchanges on a strict greater-than never move a record past
    // a NaN average (every comparison with it is false), and fully order
    // each stretch between two such records, keeping equal averages in
    // their order: a stable sort of each stretch gives the same result.
    const auto by_bits = [](const Key& a, const Key& b) { return a.bits < b.bits; };
    auto begin = keys.begin();
    for (;;) {
      const auto end = std::find_if(begin, keys.end(), [](const Key& k) { return k.bits == kNan; });
      std::stable_sort(begin, end, by_bits);
      if (end == keys.end()) break;
      begin = end + 1;
    }
    return keys;
  }
  // A least significant digit first radix sort, stable, three passes of 11
  // bits with the counts made as the keys were added.
  Keys scratch = allocate(size_);
  Key* from = keys_.get();
  Key* to = scratch.get();
  for (std::size_t digit = 0; digit < 3; ++digit) {
    std::array<std::uint32_t, 1u << kDigitBits> next{};
    std::uint32_t sum = 0;
    for (std::size_t d = 0; d < next.size(); ++d) {
      next[d] = sum;
      sum += counts_[digit][d];
    }
    const auto shift = static_cast<int>(digit) * kDigitBits;
    for (std::size_t i = 0; i < size_; ++i) to[next[(from[i].bits >> shift) & kDigitMask]++] = from[i];
    std::swap(from, to);
  }
  // Three passes leave the result in the scratch space: keep that one.
  std::swap(keys_, scratch);
  return {keys_.get(), size_};
}

AverageOrder averages_of(const student_list& list) {
  AverageOrder order(list.size());
  list.each_handled([&order](const student_list::Row& r, std::uint32_t handle) { order.add(r.average(), handle); });
  return order;
}

}  // namespace scoresheet
