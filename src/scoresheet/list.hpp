// The class: each student as a row of the score table or as a record, in
// large blocks that never move, with the averages beside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace scoresheet {

/// One student. The texts are kept padded with blanks to their field width,
/// with their lengths beside them, so a table column is one fixed-size copy.
struct student {
  static constexpr std::size_t kIdField = 20;    // at most 19 bytes of text
  static constexpr std::size_t kNameField = 32;  // at most 31 bytes of text

  char id[kIdField];
  char name[kNameField];
  std::uint8_t id_length;
  std::uint8_t name_length;
  float english;
  float math;
  float physics;
  float c_score;
  float average;  // the total over 4 (see average_sum)

  std::string_view id_text() const { return {id, id_length}; }
  std::string_view name_text() const { return {name, name_length}; }
};

/// The English, Math, Physics and C scores added in single precision, in
/// that order: the total the totals table prints.
inline float total_of(float english, float math, float physics, float c_score) {
  float total = 0.0f;
  total += english;
  total += math;
  total += physics;
  total += c_score;
  return total;
}

/// The total of the four scores of `s`.
inline float total_of(const student& s) { return total_of(s.english, s.math, s.physics, s.c_score); }

/// The class, in input order, in large blocks that never move.
///
/// A student whose score-table row is plain (a number of at most 14 bytes
/// and a name of at most 19, both then followed by a blank; four scores
/// whose cells are ten bytes each and read back as the same scores; and an
/// average that is the total over 4) is kept as that very row, so the score
/// table is written straight from the list and the scores are read back
/// from their cells when wanted. Any other student is kept as a record in
/// a slot of the same size. Each average is kept beside the slots.
class student_list {
 public:
  /// The bytes of one slot, and of a plain row: "%-15s%-20s", four
  /// "%-10.2f" cells and a line end.
  static constexpr std::size_t kRowSize = 76;
  static constexpr std::size_t kPrefixSize = 35;  // the number and name columns

  student_list() = default;
  student_list(const student_list&) = delete;
  student_list& operator=(const student_list&) = delete;

  std::size_t size() const { return size_; }

  /// Appends `s`, its average as it stands.
  void push_back(const student& s);
  /// Student `i` as it was stored.
  student get(std::size_t i) const;
  /// Replaces student `i`.
  void set(std::size_t i, const student& s);

  /// Student `i`'s number, as its C string reads.
  std::string_view id(std::size_t i) const;
  /// Student `i`'s average.
  float average(std::size_t i) const { return *average_at(i); }

  /// The slot of student `i`: its row when plain(), else its record.
  const char* slot(std::size_t i) const {
    const Place at = place(i);
    return blocks_[at.block].get() + at.index * kRowSize;
  }
  /// Where student `i`'s average is kept.
  const float* average_at(std::size_t i) const {
    const Place at = place(i);
    return averages(at.block) + at.index;
  }
  /// The block that holds student `i`.
  std::size_t block_of(std::size_t i) const { return place(i).block; }
  /// Whether a slot holds a plain row.
  static bool plain(const char* slot) { return slot[kRowSize - 1] == '\n'; }
  /// The record in a slot that is not plain, its average left zero.
  static student record(const char* slot);

  /// The slots in blocks of per_block() students, each block's slots one
  /// after another and their averages in the same order; every block is
  /// full but the last, and the last before the students that append()
  /// took over whole.
  static constexpr std::size_t per_block() { return kPerBlock; }
  std::size_t block_count() const { return blocks_.size(); }
  /// How many students block `b` holds.
  std::size_t block_size(std::size_t b) const {
    if (b < first_blocks_) return b + 1 < first_blocks_ ? kPerBlock : split_ - b * kPerBlock;
    return b + 1 < blocks_.size() ? kPerBlock : size_ - split_ - (b - first_blocks_) * kPerBlock;
  }
  /// The slots of block `b`, and their averages, which may be set.
  const char* block_slots(std::size_t b) const { return blocks_[b].get(); }
  float* block_averages(std::size_t b) { return averages(b); }
  const float* block_averages(std::size_t b) const { return averages(b); }
  /// Whether every slot of block `b` holds a plain row.
  bool all_plain(std::size_t b) const { return records_in_block_[b] == 0; }

  /// The free slots at the end of the list, where plain rows can be written
  /// in place: `count` slots from `rows` on and their averages.
  struct Room {
    char* rows;
    float* averages;
    std::size_t count;
  };
  /// The free slots of the last block, after adding a block when it is
  /// full; throws std::bad_alloc when there is no memory for one.
  Room room() {
    if (full()) add_block();
    const Place at = place(size_);
    return {slot_at(size_), averages(at.block) + at.index, kPerBlock - at.index};
  }
  /// Appends the first `count` slots of room(), plain rows written there
  /// with their averages.
  void add_rows(std::size_t count) { size_ += count; }

  /// Appends every student of `other`, which is left empty: its blocks are
  /// taken over as they are (once in a list's life, when its last block is
  /// not full), and its students are copied one by one when they cannot
  /// be. Throws std::bad_alloc when there is no memory for that.
  void append(student_list&& other);

 private:
  // Blocks of 2 MiB, so the system can back each with one huge page: the
  // slots, then the averages.
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 21;
  static constexpr std::size_t kPerBlock = kBlockBytes / (kRowSize + sizeof(float));
  static_assert(sizeof(student) == kRowSize && offsetof(student, average) == kRowSize - sizeof(float));
  struct Free {
    void operator()(char* block) const;
  };
  // Where student `i` is: a block, and a slot in it.
  struct Place {
    std::size_t block;
    std::size_t index;
  };
  Place place(std::size_t i) const {
    if (i < split_) return {i / kPerBlock, i % kPerBlock};
    const std::size_t j = i - split_;
    return {first_blocks_ + j / kPerBlock, j % kPerBlock};
  }
  // Whether the last block has no free slot.
  bool full() const { return size_ - split_ == (blocks_.size() - first_blocks_) * kPerBlock; }
  void add_block();
  char* slot_at(std::size_t i) { return const_cast<char*>(slot(i)); }
  void set_average(std::size_t i, float average) {
    const Place at = place(i);
    averages(at.block)[at.index] = average;
  }
  float* averages(std::size_t block) const {
    return reinterpret_cast<float*>(blocks_[block].get() + kPerBlock * kRowSize);
  }
  // Stores `s` in slot `i`, which held a record when `was_record`.
  void store(std::size_t i, const student& s, bool was_record);

  std::vector<std::unique_ptr<char, Free>> blocks_;
  std::vector<std::uint32_t> records_in_block_;  // slots that are not plain rows
  std::size_t size_ = 0;
  // The students from split_ on start a block of their own, the block
  // first_blocks_ (none of them until append() takes over blocks).
  std::size_t split_ = 0;
  std::size_t first_blocks_ = 0;
};

/// A text as the C string functions see it: up to its first NUL byte.
inline std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace scoresheet
