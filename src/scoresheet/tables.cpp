// The tables, each row formatted from the packed students as it is written.
#include "scoresheet/tables.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scoresheet/format.hpp"
#include "scoresheet/scoresheet.hpp"

namespace scoresheet {
namespace {

// Headings: "%-15s%-20s%-10s..." filled with the column names.
constexpr std::string_view kScoreHeading =
    "ID             Name                English   Math      Physics   C         \n";
constexpr std::string_view kSumHeading = "ID             Name                SUM       AVG       \n";
constexpr std::string_view kSortHeading = "ID             Name                AVG       \n";

// The number and name columns of a row: "%-15s%-20s".
[[gnu::always_inline]] inline char* put_names(char* p, const student_list::Row& r) {
  if (r.id_length < kIdWidth && r.name_length < kNameWidth) {
    // Whole copies, each followed by blanks over what it brought past its
    // text: 32 bytes are readable at each text (student_list::Row), and
    // 67 writable here.
    static constexpr char kBlanks[] = "                                ";
    std::memcpy(p, r.id, 16);
    std::memcpy(p + r.id_length, kBlanks, 16);
    std::memcpy(p + kIdWidth, r.name, 32);
    std::memcpy(p + kIdWidth + r.name_length, kBlanks, 32);
    return p + kIdWidth + kNameWidth;
  }
  const auto column = [](char* q, const char* text, std::size_t length, std::size_t width) {
    std::memcpy(q, text, length);
    if (length < width) {
      std::memset(q + length, ' ', width - length);
      return q + width;
    }
    return q + length;
  };
  p = column(p, r.id, r.id_length, kIdWidth);
  return column(p, r.name, r.name_length, kNameWidth);
}

// The cells of the scores written last: a class's scores repeat a few
// hundred values, so nearly every cell is one lookup and one 16-byte copy
// instead of a formatting. The table lives on the stack (64 KiB): nothing
// to allocate, nothing to fail.
class Cells {
 public:
  // The fewest students for whom the cache pays: filling it costs about
  // what it saves on a hundred or two rows.
  static constexpr std::size_t kWorthIt = 512;

  Cells() {
    // Every entry holds a true cell from the start: that of 0.
    Entry zero{};
    char cell[64];
    (void)put_real(cell, 0.0f);
    std::memcpy(zero.cell, cell, sizeof zero.cell);
    sets_.fill({zero, zero});
  }
  // put_real, with room for 16 bytes at `p`.
  char* put(char* p, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    Set& set = sets_[(bits * 0x9e3779b1u) >> (32 - kSetBits)];
    // The entry chosen without a branch: which of the two holds the value
    // is anybody's guess.
    const Entry* entry = &set[static_cast<std::size_t>(set[1].bits == bits)];
    if (entry->bits != bits) [[unlikely]] {
      entry = keep(set, value);
      if (entry == nullptr) return put_real(p, value);  // longer than its column: not kept
    }
    // The ten bytes of the cell, and six that the next cell or the row's
    // end writes over or that lie past it.
    std::memcpy(p, entry, sizeof *entry);
    return p + kRealWidth;
  }

 private:
  struct Entry {
    char cell[12];  // ten bytes of cell, and two of no matter
    std::uint32_t bits;
  };
  static_assert(sizeof(Entry) == 16);
  // Two entries a set: two values that share a set do not take turns
  // pushing each other out.
  using Set = std::array<Entry, 2>;
  static constexpr int kSetBits = 11;
  static constexpr std::size_t kSets = std::size_t{1} << kSetBits;

  // Formats `value` into its set, the older entry making way; null when
  // its cell is not ten bytes.
  [[gnu::noinline]] static const Entry* keep(Set& set, float value) {
    char cell[64];
    if (put_real(cell, value) != cell + kRealWidth) return nullptr;
    set[1] = set[0];
    set[0].bits = std::bit_cast<std::uint32_t>(value);
    std::memcpy(set[0].cell, cell, sizeof set[0].cell);
    return &set[0];
  }

  std::array<Set, kSets> sets_;
};

// The score-table rows, each cell written by `put(p, score)`.
template <class Put>
void write_scores(const student_list& list, console::Output& out, Put put) {
  list.each([&out, &put](const student_list::Row& r) {
    char* p = put_names(out.reserve(kLongestRow), r);
    for (const float score : r.scores) p = put(p, score);
    *p++ = '\n';
    out.commit(p);
  });
}

}  // namespace

void output_list(const student_list& list, console::Output& out) {
  out.put(kScoreHeading);
  if (list.size() < Cells::kWorthIt) {
    // A small class: filling the cache would cost more than it saves.
    write_scores(list, out, [](char* p, float score) { return put_real(p, score); });
  } else {
    Cells cells;
    write_scores(list, out, [&cells](char* p, float score) { return cells.put(p, score); });
  }
  out.put('\n');
}

// Each average is the total over 4, worked out here; a student stored with
// another (which reading never does) has it set.
void write_sums(student_list& list, console::Output& out, AverageOrder* order) {
  out.put("SumAndAvg:\n");
  out.put(kSumHeading);
  bool unsettled = false;
  list.each_handled([&](const student_list::Row& r, std::uint32_t handle) {
    const float total = total_of(r.scores[0], r.scores[1], r.scores[2], r.scores[3]);
    const float average = total / 4.0f;
    unsettled = unsettled || r.kept != nullptr;
    if (order != nullptr) order->add(average, handle);
    char* p = put_names(out.reserve(kLongestRow), r);
    p = put_real(p, total);
    p = put_real(p, average);
    *p++ = '\n';
    out.commit(p);
  });
  if (unsettled) {
    for (std::size_t k = 0; k < list.size(); ++k) list.settle_average(k);
  }
  out.put('\n');
}

void write_ordered(const student_list& list, std::span<const AverageOrder::Key> keys, console::Output& out) {
  out.put(kSortHeading);
  constexpr std::size_t kAhead = 16;  // students fetched ahead of the one written
  // The cell of the average written last: in this order most rows repeat
  // the average of the row before.
  char last_cell[kRealWidth] = {};
  std::uint32_t last_bits = 0;
  bool have_last = false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i + kAhead < keys.size()) {
      // A record: one cache line or two.
      const char* const ahead = list.record_of(keys[i + kAhead].position);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 63);
    }
    const AverageOrder::Key key = keys[i];
    const student_list::Row r = list.row_of(key.position);
    char* p = put_names(out.reserve(kLongestRow), r);
    // The average from the key, which keeps it but for a zero's sign and
    // a NaN's bits.
    float average;
    if (!AverageOrder::average_of(key, average)) average = r.average();
    const auto bits = std::bit_cast<std::uint32_t>(average);
    if (have_last && bits == last_bits) {
      std::memcpy(p, last_cell, kRealWidth);
      p += kRealWidth;
    } else {
      char* const end = put_real(p, average);
      have_last = end == p + kRealWidth;  // a longer cell is not kept
      last_bits = bits;
      std::memcpy(last_cell, p, kRealWidth);
      p = end;
    }
    *p++ = '\n';
    out.commit(p);
  }
}

void average_sum(student_list& list, console::Output& out) { write_sums(list, out, nullptr); }

void sort(const student_list& list, std::int32_t count, console::Output& out) {
  AverageOrder order = averages_of(list);
  write_ordered(list, order.ordered(count), out);
}

}  // namespace scoresheet
