// The student list: its blocks, and each student kept as a plain row or a record.
#include <bit>
#include <cstring>
#include <new>

#include "console/system.hpp"
#include "scoresheet/format.hpp"
#include "scoresheet/list.hpp"

namespace scoresheet {
namespace {

constexpr std::size_t kRowScores = student_list::kPrefixSize;  // where the cells start

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// A text that a plain row keeps: shorter than its column, so a blank ends
// it there, and without a blank of its own.
bool fits_plainly(std::string_view text, std::size_t width) {
  return text.size() < width && text.find(' ') == std::string_view::npos;
}

// The length of a text that a blank ends within `width` bytes.
std::size_t blank_ended(const char* text, std::size_t width) {
  return static_cast<std::size_t>(static_cast<const char*>(std::memchr(text, ' ', width)) - text);
}

// Writes the score-table row of `s` into `row` (kRowSize bytes and 48 more
// of room) and says whether it is plain.
bool put_plain_row(char* row, const student& s) {
  if (!fits_plainly(s.id_text(), kIdWidth) || !fits_plainly(s.name_text(), kNameWidth)) return false;
  const float total = total_of(s);
  if (!same_bits(total / 4.0f, s.average) || !same_bits(s.average * 4.0f, total)) return false;
  std::memset(row, ' ', kRowScores);
  std::memcpy(row, s.id, s.id_length);
  std::memcpy(row + kIdWidth, s.name, s.name_length);
  const float scores[] = {s.english, s.math, s.physics, s.c_score};
  for (std::size_t k = 0; k < 4; ++k) {
    if (!put_plain_cell(row + kRowScores + k * kRealWidth, scores[k])) return false;
  }
  row[student_list::kRowSize - 1] = '\n';
  return true;
}

// The score in a plain row's cell `k`: a plain cell reads back exactly.
float cell_score(const char* row, std::size_t k) { return *cell_value(row + kRowScores + k * kRealWidth); }

}  // namespace

void student_list::Free::operator()(char* block) const { console::system::free_block(block, kBlockBytes); }

void student_list::add_block() {
  // Room first, so that the block below is never left unowned.
  blocks_.reserve(blocks_.size() + 1);
  records_in_block_.reserve(blocks_.size() + 1);
  void* const block = console::system::allocate_block(kBlockBytes);
  if (block == nullptr) throw std::bad_alloc();
  blocks_.emplace_back(static_cast<char*>(block));
  records_in_block_.push_back(0);
}

void student_list::append(student_list&& other) {
  // Blocks can be taken over while this list's students all lie in full
  // blocks, or while they lie in one run of blocks, whose last is then
  // followed by the blocks taken over; and while `other` is one run.
  const bool whole_blocks = full() && split_ == 0;
  if ((whole_blocks || first_blocks_ == 0) && other.first_blocks_ == 0) {
    blocks_.reserve(blocks_.size() + other.blocks_.size());
    records_in_block_.reserve(blocks_.size() + other.blocks_.size());
    if (!whole_blocks) {
      split_ = size_;
      first_blocks_ = blocks_.size();
    }
    for (std::size_t b = 0; b < other.blocks_.size(); ++b) {
      blocks_.push_back(std::move(other.blocks_[b]));
      records_in_block_.push_back(other.records_in_block_[b]);
    }
    size_ += other.size_;
  } else {
    for (std::size_t i = 0; i < other.size_; ++i) push_back(other.get(i));
  }
  other.blocks_.clear();
  other.records_in_block_.clear();
  other.size_ = 0;
}

student student_list::record(const char* slot) {
  student s;
  std::memcpy(&s, slot, offsetof(student, average));
  s.average = 0;
  return s;
}

void student_list::store(std::size_t i, const student& s, bool was_record) {
  char row[kRowSize + 48];
  const bool is_plain = put_plain_row(row, s);
  char* const slot = slot_at(i);
  if (is_plain) {
    std::memcpy(slot, row, kRowSize);
  } else {
    std::memcpy(slot, &s, offsetof(student, average));
    slot[kRowSize - 1] = '\0';  // anything but a line end
  }
  records_in_block_[place(i).block] += static_cast<std::uint32_t>(!is_plain) - static_cast<std::uint32_t>(was_record);
  set_average(i, s.average);
}

void student_list::push_back(const student& s) {
  if (full()) add_block();
  store(size_, s, false);
  ++size_;
}

void student_list::set(std::size_t i, const student& s) { store(i, s, !plain(slot(i))); }

student student_list::get(std::size_t i) const {
  const char* const row = slot(i);
  if (!plain(row)) {
    student s = record(row);
    s.average = average(i);
    return s;
  }
  student s;
  std::memset(s.id, ' ', sizeof s.id);
  std::memset(s.name, ' ', sizeof s.name);
  s.id_length = static_cast<std::uint8_t>(blank_ended(row, kIdWidth));
  s.name_length = static_cast<std::uint8_t>(blank_ended(row + kIdWidth, kNameWidth));
  std::memcpy(s.id, row, s.id_length);
  std::memcpy(s.name, row + kIdWidth, s.name_length);
  s.english = cell_score(row, 0);
  s.math = cell_score(row, 1);
  s.physics = cell_score(row, 2);
  s.c_score = cell_score(row, 3);
  s.average = average(i);
  return s;
}

std::string_view student_list::id(std::size_t i) const {
  const char* const row = slot(i);
  if (plain(row)) return {row, blank_ended(row, kIdWidth)};
  return {row, static_cast<std::uint8_t>(row[offsetof(student, id_length)])};
}

}  // namespace scoresheet
