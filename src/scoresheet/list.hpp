// The class: each student packed as its scores and its two texts, one after
// another in large blocks that never move.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

namespace scoresheet {

/// One student. The texts are kept padded with blanks to their field width,
/// with their lengths beside them.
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

/// `total` plus `score` in single precision, as the processor's add with
/// the total as its first operand gives it, NaNs and all: a NaN total stays
/// as it is, else a NaN score comes through made quiet, else the rounded
/// sum (inf plus -inf: the processor's own NaN). Written out, because the
/// compiler may put the two operands of `+` either way round, and which NaN
/// comes through (its sign is printed: "nan" or "-nan") would then depend
/// on where the total is inlined.
inline float add_score(float total, float score) {
  if (total != total) return total;
  if (score != score) return std::bit_cast<float>(std::bit_cast<std::uint32_t>(score) | 0x00400000u);
  return total + score;
}

/// The English, Math, Physics and C scores added in single precision, in
/// that order: the total the totals table prints.
inline float total_of(float english, float math, float physics, float c_score) {
  // No score a NaN, nearly always: the sums as they stand. A NaN that an
  // infinity less itself makes on the way is the one operand that is a NaN
  // in the adds after it, and comes through whichever way they are put.
  if (english == english && math == math && physics == physics && c_score == c_score) {
    return 0.0f + english + math + physics + c_score;
  }
  float total = 0.0f;
  total = add_score(total, english);
  total = add_score(total, math);
  total = add_score(total, physics);
  total = add_score(total, c_score);
  return total;
}

/// The total of the four scores of `s`.
inline float total_of(const student& s) { return total_of(s.english, s.math, s.physics, s.c_score); }

/// The class, in input order, packed: each student is a record of three
/// bytes (what it holds, the two texts' lengths), its four scores, its
/// average only where that is not the total over 4 (never, as the class is
/// read and corrected), and its number and name, unpadded. A class of
/// short texts takes about 40 bytes a student: what the tables need is
/// formatted as they are written. A record whose texts are replaced by
/// texts of other lengths is kept aside, its place marked.
class student_list {
 public:
  /// A student as the tables read it; 32 bytes are readable at each text.
  struct Row {
    const char* id;
    std::size_t id_length;
    const char* name;
    std::size_t name_length;
    float scores[4];
    const void* kept;  // the average, where it is not the total over 4

    float average() const {
      float value;
      if (kept == nullptr) return total_of(scores[0], scores[1], scores[2], scores[3]) / 4.0f;
      std::memcpy(&value, kept, sizeof value);
      return value;
    }
  };

  student_list() = default;
  student_list(const student_list&) = delete;
  student_list& operator=(const student_list&) = delete;

  std::size_t size() const { return size_; }

  /// Appends `s`, its average as it stands; throws std::bad_alloc when
  /// there is no memory for it.
  void push_back(const student& s);
  /// Appends a student whose average is the total of `scores` over 4; the
  /// texts are at most 19 and 31 bytes, and 32 bytes are readable at each.
  void add(const char* id, std::size_t id_length, const char* name, std::size_t name_length, const float* scores) {
    char* const p = room();
    p[0] = 0;
    p[1] = static_cast<char>(id_length);
    p[2] = static_cast<char>(name_length);
    std::memcpy(p + kHeader, scores, 16);
    // Whole 32-byte copies: each runs over into room the next fills.
    std::memcpy(p + kHeader + 16, id, 32);
    std::memcpy(p + kHeader + 16 + id_length, name, 32);
    commit(kHeader + 16 + id_length + name_length);
  }
  /// Student `i` as it was stored.
  student get(std::size_t i) const;
  /// Replaces student `i`.
  void set(std::size_t i, const student& s);

  /// Student `i`'s number.
  std::string_view id(std::size_t i) const {
    const Row r = row(at(i));
    return {r.id, r.id_length};
  }
  /// Student `i`'s average.
  float average(std::size_t i) const { return row(at(i)).average(); }
  /// Student `i` as the tables read it: valid until the list changes.
  Row row(std::size_t i) const { return row(at(i)); }

  /// Calls `f(row)` for each student in order, until it returns true;
  /// returns the place of that student, or size().
  template <class F>
  std::size_t find_if(F f) const {
    Walk walk(*this);
    for (std::size_t i = 0; i < size_; ++i) {
      if (i != 0) walk.next();
      if (f(row(walk.p))) return i;
    }
    return size_;
  }
  /// Calls `f(row)` for each student in order.
  template <class F>
  void each(F f) const {
    Walk walk(*this);
    for (std::size_t i = 0; i < size_; ++i) {
      if (i != 0) walk.next();
      f(row(walk.p));
    }
  }
  /// A student's handle: where its record lies (its block and its offset
  /// there), or, in a class of more blocks than that can name, its place.
  /// A handle finds a student at once; a place, by a short walk.
  template <class F>
  void each_handled(F f) const {
    const bool by_place = blocks_.size() > kHandledBlocks;
    Walk walk(*this);
    for (std::size_t i = 0; i < size_; ++i) {
      if (i != 0) walk.next();
      const auto offset = static_cast<std::uint32_t>(walk.p - blocks_[walk.block].get());
      f(row(walk.p), by_place ? static_cast<std::uint32_t>(i)
                              : static_cast<std::uint32_t>(walk.block << kOffsetBits) | offset);
    }
  }
  /// Where the record of the student with handle `h` starts.
  const char* record_of(std::uint32_t h) const {
    if (blocks_.size() > kHandledBlocks) return at(h);
    return blocks_[h >> kOffsetBits].get() + (h & ((std::uint32_t{1} << kOffsetBits) - 1));
  }
  /// The student with handle `h` as the tables read it.
  Row row_of(std::uint32_t h) const { return row(record_of(h)); }

  /// The most students a block holds: a class of more spans more blocks.
  static constexpr std::size_t per_block() { return kCapacity / (kHeader + 16 + 2); }
  std::size_t block_count() const { return blocks_.size(); }

  /// Appends every student of `other`, which is left empty: its blocks are
  /// taken over as they are. Throws std::bad_alloc when there is no memory
  /// for that, both lists then as they were.
  void append(student_list&& other);

  /// Sets the average of student `i` to the total over 4 (average_sum).
  void settle_average(std::size_t i);

 private:
  // Blocks of 2 MiB, so the system can back each with one huge page; the
  // last bytes of each are never a record's, so whole 32-byte copies and a
  // block's end mark always fit.
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 21;
  static constexpr std::size_t kCapacity = kBlockBytes - 128;
  static constexpr std::size_t kHeader = 3;
  // Writes `s`'s scores, its average where the record keeps one (`keeps`)
  // and its two texts after the record's header at `p`.
  static void pack(char* p, const student& s, bool keeps);
  static constexpr int kOffsetBits = 21;
  static constexpr std::size_t kHandledBlocks = std::size_t{1} << (32 - kOffsetBits);
  static_assert(kBlockBytes == std::size_t{1} << kOffsetBits);
  static constexpr std::size_t kLongest = kHeader + 16 + 4 + student::kIdField + student::kNameField;
  // The first byte of a record: what it holds.
  static constexpr char kKeepsAverage = 1;  // 4 bytes after the scores: the average
  static constexpr char kAside = 2;         // the scores' first 4 bytes: where in aside_
  static constexpr char kBlockEnd = 4;      // no record: the next starts the next block
  // Each kGroup-th student's place, so that student i is at most kGroup - 1
  // records' walk from a known place.
  static constexpr std::size_t kGroup = 16;
  struct Place {
    std::uint32_t block;
    std::uint32_t offset;
  };
  struct Free {
    void operator()(char* block) const;
  };

  static std::size_t record_size(const char* p) {
    return kHeader + 16 + static_cast<std::size_t>((p[0] & kKeepsAverage) != 0) * 4 +
           static_cast<unsigned char>(p[1]) + static_cast<unsigned char>(p[2]);
  }
  // Record after record, across blocks.
  struct Walk {
    explicit Walk(const student_list& of) : list(of), p(of.blocks_.empty() ? nullptr : of.blocks_[0].get()) {}
    Walk(const student_list& of, Place at) : list(of), block(at.block), p(of.blocks_[at.block].get() + at.offset) {}
    void next() {
      p += record_size(p);
      skip_end();
    }
    void skip_end() {
      if (*p == kBlockEnd) p = list.blocks_[++block].get();
    }
    const student_list& list;
    std::size_t block = 0;
    const char* p;
  };

  const char* at(std::size_t i) const {
    Walk walk(*this, starts_[i / kGroup]);
    for (std::size_t k = i % kGroup; k != 0; --k) walk.next();
    return walk.p;
  }
  Row row(const char* p) const {
    if ((p[0] & kAside) != 0) return aside_row(p);
    Row r;
    const std::size_t keeps = static_cast<std::size_t>((p[0] & kKeepsAverage) != 0);
    r.id_length = static_cast<unsigned char>(p[1]);
    r.name_length = static_cast<unsigned char>(p[2]);
    std::memcpy(r.scores, p + kHeader, 16);
    r.id = p + kHeader + 16 + 4 * keeps;
    r.name = r.id + r.id_length;
    r.kept = keeps != 0 ? p + kHeader + 16 : nullptr;
    return r;
  }
  Row aside_row(const char* p) const;
  // Where in aside_ the student of the record at `p` (marked kAside) is.
  static std::uint32_t aside_index(const char* p) {
    std::uint32_t index;
    std::memcpy(&index, p + kHeader, 4);
    return index;
  }

  // Room for the longest record at the end of the last block, a block
  // added when there is none; throws std::bad_alloc.
  char* room() {
    if (blocks_.empty() || used_ > kCapacity - kLongest || (size_ % kGroup == 0 && starts_.size() == starts_.capacity())) {
      make_room();
    }
    return blocks_.back().get() + used_;
  }
  void make_room();
  // Counts in the record of `bytes` written at room().
  void commit(std::size_t bytes) {
    if (size_ % kGroup == 0) starts_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(used_)});
    used_ += bytes;
    ++size_;
  }

  std::vector<std::unique_ptr<char, Free>> blocks_;
  std::vector<Place> starts_;
  std::deque<student> aside_;  // never moves a student: ids are looked at in place
  std::size_t size_ = 0;
  std::size_t used_ = 0;  // bytes of the last block
};

/// A text as the C string functions see it: up to its first NUL byte.
inline std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace scoresheet
