// Reading the records of a class: plain records straight from the input
// buffer, every other record through the token reader, and the scores'
// texts remembered.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "console/failure.hpp"
#include "console/input.hpp"
#include "console/messages.hpp"
#include "console/parse.hpp"
#include "scoresheet/format.hpp"
#include "scoresheet/scoresheet.hpp"

namespace scoresheet {

/// Runs `store`, which appends student `i`; running out of memory says where.
template <class Store>
auto grow(std::int64_t i, Store store) {
  try {
    return store();
  } catch (const std::bad_alloc&) {
    throw console::Failure(console::format(console::_("out of memory while reading student %s"), {std::to_string(i)}));
  }
}

/// Scores as their texts spell them: the value, the cell and whether the
/// cell is plain, remembered for the texts of up to eight bytes seen last.
/// A class's scores repeat a few hundred texts, so nearly every score is
/// one lookup instead of a parse and a formatting.
class ScoreTexts {
 public:
  struct Score {
    float value;
    bool plain;  // the cell is ten bytes and reads back as the value
    char cell[kRealWidth];
  };

  // Without memory for the texts, every score is parsed and spelled.
  ScoreTexts() : sets_(new (std::nothrow) Set[kSets]()) {}

  // The score that the `length` bytes at `text` spell, followed in memory
  // by at least eight readable bytes, or null when they are not a real.
  // Valid until the next read().
  const Score* read(const char* text, std::size_t length) {
    if (length > 8 || sets_ == nullptr) return fill(spare_, text, length);
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t key;
    std::memcpy(&key, text, 8);
    key &= kFirstBytes[length];  // no text is all zero bytes
    Set& set = sets_[(key * 0x9e3779b97f4a7c15u) >> (64 - kSetBits)];
    // Which of the two holds the text is anybody's guess: the entry is
    // chosen without a branch.
    Entry& found = set[static_cast<std::size_t>(set[1].key == key)];
    if (found.key == key) return &found.score;
    // The newer of the two stays: a text that repeats soon finds it first.
    set[1] = set[0];
    set[0].key = 0;
    const Score* const score = fill(set[0], text, length);
    if (score != nullptr) set[0].key = key;
    return score;
  }

 private:
  struct alignas(32) Entry {
    std::uint64_t key;
    Score score;
  };
  using Set = std::array<Entry, 2>;
  // For 0 to 8: a word's first that many bytes.
  static constexpr auto kFirstBytes = [] {
    std::array<std::uint64_t, 9> masks{};
    for (std::size_t n = 1; n <= 8; ++n) masks[n] = ~std::uint64_t{0} >> (64 - 8 * n);
    return masks;
  }();
  static constexpr int kSetBits = 12;
  static constexpr std::size_t kSets = std::size_t{1} << kSetBits;

  static const Score* fill(Entry& entry, const char* text, std::size_t length) {
    const auto value = console::parse_float_padded({text, length});
    if (!value) return nullptr;
    char cell[64];
    entry.score.value = *value;
    entry.score.plain = put_plain_cell(cell, *value);
    std::memcpy(entry.score.cell, cell, kRealWidth);
    return &entry.score;
  }

  std::unique_ptr<Set[]> sets_;
  Entry spare_{};  // for longer texts
};

/// Where the last student read ends: the input's offset and line just
/// after its C score, and how many students the list then held.
struct RecordEnd {
  std::uint64_t offset = 0;
  std::uint64_t line = 0;
  std::size_t students = 0;
};

/// Reads students `first` to `last` into `list`, but none that starts at
/// `stop_at` or after it: plain records straight from the buffer; the next
/// one, and whatever would need a read, through the token reader. Returns
/// the number of the next student to read. With `end`, notes there where
/// each student read ends, as it is stored: when reading the next one
/// fails, `end` says where the last whole one ended.
std::int64_t read_records(console::Input& in, student_list& list, ScoreTexts& scores, std::int64_t first,
                          std::int64_t last, std::uint64_t stop_at = UINT64_MAX, RecordEnd* end = nullptr);

}  // namespace scoresheet
