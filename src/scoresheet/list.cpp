// The student list: its blocks, and each student packed as a record.
#include "scoresheet/list.hpp"

#include <new>

#include "console/system.hpp"

namespace scoresheet {
namespace {

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Whether `s`'s average is the one its scores give.
bool usual_average(const student& s) { return same_bits(s.average, total_of(s) / 4.0f); }

}  // namespace

void student_list::Free::operator()(char* block) const { console::system::free_block(block, kBlockBytes); }

void student_list::make_room() {
  // Room first, so that nothing is left half done.
  if (size_ % kGroup == 0 && starts_.size() == starts_.capacity()) starts_.reserve(starts_.size() * 2 + 64);
  if (!blocks_.empty() && used_ <= kCapacity - kLongest) return;
  blocks_.reserve(blocks_.size() + 1);
  void* const block = console::system::allocate_block(kBlockBytes);
  if (block == nullptr) throw std::bad_alloc();
  if (!blocks_.empty()) blocks_.back().get()[used_] = kBlockEnd;
  blocks_.emplace_back(static_cast<char*>(block));
  used_ = 0;
}

void student_list::pack(char* p, const student& s, bool keeps) {
  const float scores[4] = {s.english, s.math, s.physics, s.c_score};
  std::memcpy(p + kHeader, scores, 16);
  char* text = p + kHeader + 16;
  if (keeps) {
    std::memcpy(text, &s.average, 4);
    text += 4;
  }
  std::memcpy(text, s.id, s.id_length);
  std::memcpy(text + s.id_length, s.name, s.name_length);
}

void student_list::push_back(const student& s) {
  char* const p = room();
  const bool keeps = !usual_average(s);
  p[0] = keeps ? kKeepsAverage : 0;
  p[1] = static_cast<char>(s.id_length);
  p[2] = static_cast<char>(s.name_length);
  pack(p, s, keeps);
  commit(record_size(p));
}

student_list::Row student_list::aside_row(const char* p) const {
  const student& s = aside_[aside_index(p)];
  return {s.id, s.id_length, s.name, s.name_length, {s.english, s.math, s.physics, s.c_score}, &s.average};
}

student student_list::get(std::size_t i) const {
  const Row r = row(at(i));
  student s;
  std::memset(s.id, ' ', sizeof s.id);
  std::memset(s.name, ' ', sizeof s.name);
  std::memcpy(s.id, r.id, r.id_length);
  std::memcpy(s.name, r.name, r.name_length);
  s.id_length = static_cast<std::uint8_t>(r.id_length);
  s.name_length = static_cast<std::uint8_t>(r.name_length);
  s.english = r.scores[0];
  s.math = r.scores[1];
  s.physics = r.scores[2];
  s.c_score = r.scores[3];
  s.average = r.average();
  return s;
}

void student_list::set(std::size_t i, const student& s) {
  char* const p = const_cast<char*>(at(i));
  if ((p[0] & kAside) != 0) {
    aside_[aside_index(p)] = s;
    return;
  }
  const bool keeps = (p[0] & kKeepsAverage) != 0;
  if (static_cast<unsigned char>(p[1]) == s.id_length && static_cast<unsigned char>(p[2]) == s.name_length &&
      (keeps || usual_average(s))) {
    // In place: the same texts' lengths, and room for the average if need be.
    pack(p, s, keeps);
    return;
  }
  // Kept aside; the record keeps its size, so the walk across it holds.
  aside_.push_back(s);
  const auto index = static_cast<std::uint32_t>(aside_.size() - 1);
  std::memcpy(p + kHeader, &index, 4);
  p[0] = static_cast<char>(p[0] | kAside);
}

void student_list::settle_average(std::size_t i) {
  char* const p = const_cast<char*>(at(i));
  if ((p[0] & kAside) != 0) {
    student& s = aside_[aside_index(p)];
    s.average = total_of(s) / 4.0f;
  } else if ((p[0] & kKeepsAverage) != 0) {
    float scores[4];
    std::memcpy(scores, p + kHeader, 16);
    const float average = total_of(scores[0], scores[1], scores[2], scores[3]) / 4.0f;
    std::memcpy(p + kHeader + 16, &average, 4);
  }
}

void student_list::append(student_list&& other) {
  if (other.size_ == 0) return;
  // Room first: a failure leaves both lists as they were.
  const std::size_t total = size_ + other.size_;
  starts_.reserve((total + kGroup - 1) / kGroup);
  blocks_.reserve(blocks_.size() + other.blocks_.size());
  if (!blocks_.empty()) blocks_.back().get()[used_] = kBlockEnd;
  const auto first_block = static_cast<std::uint32_t>(blocks_.size());
  const auto aside_before = static_cast<std::uint32_t>(aside_.size());
  // The students kept aside too (a deque grown at its end is as it was
  // when that fails); nothing after this fails.
  aside_.insert(aside_.end(), other.aside_.begin(), other.aside_.end());
  // The new students' places, walked through `other` before its blocks move.
  Walk walk(other);
  for (std::size_t i = size_; i < total; ++i) {
    if (i != size_) walk.next();
    char* const p = const_cast<char*>(walk.p);
    if (i % kGroup == 0) {
      starts_.push_back({static_cast<std::uint32_t>(first_block + walk.block),
                         static_cast<std::uint32_t>(p - other.blocks_[walk.block].get())});
    }
    if ((p[0] & kAside) != 0) {
      const std::uint32_t index = aside_index(p) + aside_before;
      std::memcpy(p + kHeader, &index, 4);
    }
  }
  for (auto& block : other.blocks_) blocks_.push_back(std::move(block));
  size_ = total;
  used_ = other.used_;
  other.blocks_.clear();
  other.starts_.clear();
  other.aside_.clear();
  other.size_ = 0;
  other.used_ = 0;
}

}  // namespace scoresheet
