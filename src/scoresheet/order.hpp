// The class ordered by average, as the score sheet's last table lists it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "scoresheet/list.hpp"

namespace scoresheet {

/// The averages of a class, noted one by one in input order as they are
/// computed, and then put in the order the ordered table lists them.
class AverageOrder {
 public:
  /// An average's place in the order, and where its record stood.
  struct Key {
    std::uint32_t bits;  // ordered as the averages compare
    std::uint32_t position;  // the record's handle (student_list::each_handled)
  };

  /// Room for the averages of `size` records; throws std::bad_alloc when
  /// there is no memory for it.
  explicit AverageOrder(std::size_t size);

  /// Notes the average of the next record, and its handle.
  void add(float average, std::uint32_t handle) {
    const std::uint32_t bits = order_bits(average);
    keys_[size_] = {bits, handle};
    ++size_;
    ++counts_[0][bits & kDigitMask];
    ++counts_[1][(bits >> kDigitBits) & kDigitMask];
    ++counts_[2][bits >> (2 * kDigitBits)];
    unordered_ |= bits == kNan;
  }

  /// The average `key` was made from, when the key alone tells it: any but
  /// a zero (the key keeps no sign for it) or a NaN.
  static bool average_of(Key key, float& average) {
    if (key.bits == kNan || key.bits == kZero) return false;
    average = std::bit_cast<float>((key.bits & 0x80000000u) != 0 ? key.bits & 0x7fffffffu : ~key.bits);
    return true;
  }

  /// The positions of the records in the order repeated exchanges of
  /// neighbours whose first average is strictly greater would leave them:
  /// ascending average, equal averages in their order, and no record moved
  /// past one whose average is not a number. Input order when `count` (the
  /// student count as read) is below 2. Call once, after every add().
  std::span<const Key> ordered(std::int32_t count);

 private:
  static constexpr int kDigitBits = 11;
  static constexpr std::uint32_t kDigitMask = (1u << kDigitBits) - 1;
  static constexpr std::uint32_t kNan = 0;  // no number maps to 0 (see order_bits)
  static constexpr std::uint32_t kZero = 0x80000000u;  // both zeros

  // Maps a number to an unsigned integer with the same order, from 1 up;
  // both zeros map alike, since they compare equal. A NaN maps to kNan.
  static std::uint32_t order_bits(float value);

  struct Free {
    std::size_t bytes;
    void operator()(Key* keys) const;
  };
  using Keys = std::unique_ptr<Key[], Free>;
  static Keys allocate(std::size_t size);

  Keys keys_;
  std::size_t size_ = 0;
  // How many keys have each value of each 11-bit digit, least significant
  // first, for the radix sort.
  std::array<std::array<std::uint32_t, 1u << kDigitBits>, 3> counts_{};
  bool unordered_ = false;  // some average is not a number
};

/// The averages of the records of `list` (set by average_sum), in order.
AverageOrder averages_of(const student_list& list);

}  // namespace scoresheet
