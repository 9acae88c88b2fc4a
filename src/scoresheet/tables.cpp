// The tables, written straight from the list's rows where they are plain.
#include "scoresheet/tables.hpp"

#include <cstddef>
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

// The number and name columns of a student kept as a record.
char* put_names(char* p, const student& s) {
  p = put_text(p, s.id, s.id_length, kIdWidth);
  return put_text(p, s.name, s.name_length, kNameWidth);
}

// Asks for the slots a few places after `slot` in its block, so that a
// pass in order finds each one in the cache; a slot may straddle two cache
// lines, so both are fetched.
void fetch_ahead(const char* slot) {
  constexpr std::size_t kAhead = 4 * 64;  // bytes
  __builtin_prefetch(slot + kAhead);
  __builtin_prefetch(slot + kAhead + student_list::kRowSize - 1);
}

// The score-table row of a student kept as a record.
void put_record_row(const student& s, console::Output& out) {
  char* p = put_names(out.reserve(kLongestRow), s);
  p = put_real(p, s.english);
  p = put_real(p, s.math);
  p = put_real(p, s.physics);
  p = put_real(p, s.c_score);
  *p++ = '\n';
  out.commit(p);
}

}  // namespace

void output_list(const student_list& list, console::Output& out) {
  out.put(kScoreHeading);
  constexpr std::size_t kRow = student_list::kRowSize;
  for (std::size_t b = 0; b < list.block_count(); ++b) {
    const char* const slots = list.block_slots(b);
    const std::size_t size = list.block_size(b);
    if (list.all_plain(b)) {
      // The rows as they stand: a block is handed to the output whole, and
      // written from where it lies.
      out.put_stable({slots, size * kRow});
      continue;
    }
    // Runs of plain rows as they stand, the records formatted between them.
    const char* run = slots;
    for (const char* slot = slots; slot != slots + size * kRow; slot += kRow) {
      if (student_list::plain(slot)) continue;
      out.put({run, static_cast<std::size_t>(slot - run)});
      put_record_row(student_list::record(slot), out);
      run = slot + kRow;
    }
    out.put({run, static_cast<std::size_t>(slots + size * kRow - run)});
  }
  out.put('\n');
}

// A plain row's average is its total over 4 already, and four times it is
// the total; a record's average is worked out here and kept.
void write_sums(student_list& list, console::Output& out, AverageOrder* order) {
  out.put("SumAndAvg:\n");
  out.put(kSumHeading);
  constexpr std::size_t kRow = student_list::kRowSize;
  for (std::size_t b = 0; b < list.block_count(); ++b) {
    const char* slot = list.block_slots(b);
    float* const averages = list.block_averages(b);
    const std::size_t size = list.block_size(b);
    for (std::size_t i = 0; i < size; ++i, slot += kRow) {
      fetch_ahead(slot);
      char* p = out.reserve(kLongestRow);
      float total;
      if (student_list::plain(slot)) {
        std::memcpy(p, slot, student_list::kPrefixSize);
        p += student_list::kPrefixSize;
        total = averages[i] * 4.0f;
      } else {
        const student s = student_list::record(slot);
        p = put_names(p, s);
        total = total_of(s);
        averages[i] = total / 4.0f;
      }
      const float average = averages[i];
      if (order != nullptr) order->add(average);
      p = put_real(p, total);
      p = put_real(p, average);
      *p++ = '\n';
      out.commit(p);
    }
  }
  out.put('\n');
}

void write_ordered(const student_list& list, std::span<const AverageOrder::Key> keys, console::Output& out) {
  out.put(kSortHeading);
  constexpr std::size_t kAhead = 16;  // students fetched ahead of the one written
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i + kAhead < keys.size()) {
      // The number and name columns of a row: one cache line or two.
      const char* const ahead = list.slot(keys[i + kAhead].position);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + student_list::kPrefixSize - 1);
    }
    const AverageOrder::Key key = keys[i];
    const char* const slot = list.slot(key.position);
    char* p = out.reserve(kLongestRow);
    // A row's last byte, which tells whether it is plain, is looked at
    // only in a block that has records: it may be a cache line further.
    if (list.all_plain(list.block_of(key.position)) || student_list::plain(slot)) {
      std::memcpy(p, slot, student_list::kPrefixSize);
      p += student_list::kPrefixSize;
    } else {
      p = put_names(p, student_list::record(slot));
    }
    // The average from the key, which keeps it but for a zero's sign and
    // a NaN's bits.
    float average;
    if (!AverageOrder::average_of(key, average)) average = *list.average_at(key.position);
    p = put_real(p, average);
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
