#include "scoresheet/scoresheet.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/failure.hpp"
#include "console/parse.hpp"
#include "console/scan.hpp"
#include "console/system.hpp"
#include "scoresheet/format.hpp"
#include "scoresheet/order.hpp"

namespace scoresheet {
namespace {

// The prompts: the GBK bytes, and the same text in UTF-8.
constexpr console::Prompt kAskCount{
    "\xc7\xeb\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xb4\xa6\xc0\xed\xb5\xc4\xd1\xa7\xc9\xfa\xc8\xcb\xca\xfd"
    "\xa3\xba",
    "请输入需要处理的学生人数："};
constexpr console::Prompt kAskRecords{
    "\xc7\xeb\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xb4\xa6\xc0\xed\xb5\xc4\xd1\xa7\xc9\xfa\xd0\xc5\xcf\xa2"
    "\xa3\xba\n",
    "请输入需要处理的学生信息：\n"};
constexpr console::Prompt kAskCorrections{
    "\xc7\xeb\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xd0\xde\xb8\xc4\xb5\xc4\xd0\xc5\xcf\xa2\xcc\xf5\xca\xfd"
    "\xa3\xba",
    "请输入需要修改的信息条数："};
constexpr console::Prompt kAskEdits{
    "\xc7\xeb\xb7\xd6\xb1\xf0\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xd0\xde\xb8\xc4\xd1\xa7\xc9\xfa\xb5\xc4"
    "\xd1\xa7\xba\xc5\xa3\xac\xbf\xc6\xc4\xbf\xba\xcd\xb3\xc9\xbc\xa8\xa3\xba\n",
    "请分别输入需要修改学生的学号，科目和成绩：\n"};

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

// What a read expects, put into words only when the input falls short.
struct Expected {
  const char* field;   // "the name"
  const char* of;      // "student"
  std::int64_t index;  // 1-based
  std::string words(std::string_view detail = {}) const {
    std::string text = std::string("expected ") + field;
    if (of != nullptr) text += std::string(" of ") + of + " " + std::to_string(index);
    return text.append(detail);
  }
};

// Reads one whole token; end of input is bad input.
console::Token need(console::Input& in, const Expected& what) {
  auto token = in.token();
  if (!token) console::bad_end(what.words(), in);
  return *token;
}

float need_score(console::Input& in, const Expected& what) {
  const console::Token token = need(in, what);
  const auto value = token.truncated ? std::nullopt : console::parse_float(token.text);
  if (!value) console::bad_token(what.words(", a real number"), token);
  return *value;
}

std::int32_t need_count(console::Input& in, const Expected& what) {
  const console::Token token = need(in, what);
  const auto value = token.truncated ? std::nullopt : console::parse_int32(token.text);
  if (!value) console::bad_token(what.words(", an integer from -2147483648 to 2147483647"), token);
  return *value;
}

// A text as the C string functions see it: up to its first NUL byte.
std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Keeps `text`, which fits, in a blank-padded field.
void store_text(char* field, std::size_t field_size, std::uint8_t& length, std::string_view text) {
  std::memset(field, ' ', field_size);
  std::memcpy(field, text.data(), text.size());
  length = static_cast<std::uint8_t>(text.size());
}

// Copies a text into a blank-padded field, or fails when it does not fit.
// The whole token must fit; what is kept, printed and compared is the text
// before a NUL byte, if the token holds one.
void need_text(console::Input& in, char* field, std::size_t field_size, std::uint8_t& length,
               const Expected& what) {
  const console::Token token = need(in, what);
  if (token.truncated || token.text.size() >= field_size) {
    console::bad_token(what.words(" of at most " + std::to_string(field_size - 1) + " bytes"), token);
  }
  store_text(field, field_size, length, up_to_nul(token.text));
}

// Overwrites the score of `subject`, if it names one, and says whether it did.
bool apply(student& s, std::string_view subject, float score) {
  subject = up_to_nul(subject);
  if (subject == "English") {
    s.english = score;
  } else if (subject == "Math") {
    s.math = score;
  } else if (subject == "Physics") {
    s.physics = score;
  } else if (subject == "C") {
    s.c_score = score;
  } else {
    return false;
  }
  return true;
}

// Applies a correction to student `i`; the average follows the scores.
void correct(student_list& list, std::size_t i, std::string_view subject, float score) {
  student s = list.get(i);
  if (!apply(s, subject, score)) return;
  s.average = total_of(s) / 4.0f;
  list.set(i, s);
}

// Finds the first student with a number: by a scan for the first few
// lookups, by an index of first occurrences once there have been enough
// lookups to pay for building it.
class Finder {
 public:
  explicit Finder(const student_list& list) : list_(list) {}

  // The place of the first student whose number is `id`, compared as C
  // strings compare.
  std::optional<std::size_t> find(std::string_view id) {
    id = up_to_nul(id);
    if (index_.empty() && scans_ < kScansBeforeIndex) {
      ++scans_;
      for (std::size_t i = 0; i < list_.size(); ++i) {
        if (list_.id(i) == id) return i;
      }
      return std::nullopt;
    }
    if (index_.empty()) {
      // Built aside and moved in whole: when memory runs out on the way,
      // what was built is freed before the failure is reported. The texts
      // stay where they are: corrections never change a number.
      std::unordered_map<std::string_view, std::size_t> index;
      index.reserve(list_.size());
      for (std::size_t i = 0; i < list_.size(); ++i) index.emplace(list_.id(i), i);  // keeps the first
      index_ = std::move(index);
    }
    const auto found = index_.find(id);
    if (found == index_.end()) return std::nullopt;
    return found->second;
  }

 private:
  static constexpr int kScansBeforeIndex = 16;
  const student_list& list_;
  int scans_ = 0;
  std::unordered_map<std::string_view, std::size_t> index_;
};

}  // namespace

namespace {

// Runs `store`, which appends student `i`; running out of memory says where.
template <class Store>
auto grow(std::int64_t i, Store store) {
  try {
    return store();
  } catch (const std::bad_alloc&) {
    throw console::Failure("out of memory while reading student " + std::to_string(i));
  }
}

// Scores as their texts spell them: the value, the cell and whether the
// cell is plain, remembered for the texts of up to eight bytes seen last.
// A class's scores repeat a few hundred texts, so nearly every score is
// one lookup instead of a parse and a formatting.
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
    if (set[0].key == key) return &set[0].score;
    if (set[1].key == key) return &set[1].score;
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

// Appends student `i` as a record: the rare case, kept out of the reading
// loop (inlined, its copy of the scores was scheduled ahead of the test
// for it, on every record).
[[gnu::noinline]] void add_record(student_list& list, std::int64_t i, std::string_view id, std::string_view name,
                                  const float* scores, float average) {
  student s;
  store_text(s.id, sizeof s.id, s.id_length, id);
  store_text(s.name, sizeof s.name, s.name_length, name);
  s.english = scores[0];
  s.math = scores[1];
  s.physics = scores[2];
  s.c_score = scores[3];
  s.average = average;
  grow(i, [&] { list.push_back(s); });
}

// Reads plain records straight from the input buffer, from student `next`
// on and at most up to student `last`: six white-space-separated fields,
// the texts short enough for their fields and without NUL bytes, the scores
// real numbers, every field ending well before the end of the buffer.
// Stops at the first record that is anything else and leaves it to the
// token reader, which reads it (or reports what is wrong with it) exactly.
// Returns the number of the next student to read.
std::int64_t plain_records(console::Input& in, student_list& list, ScoreTexts& scores, std::int64_t next,
                           std::int64_t last) {
  const std::string_view buffer = in.buffered();
  // Slack for the block loads and the 32-byte text copies: nothing is read
  // past the end of the buffer.
  constexpr std::size_t kSlack = 128;
  if (buffer.size() <= kSlack) return next;
  // The scanner hands out no field from a block holding a NUL byte.
  console::FieldScanner fields(buffer.data(), buffer.data() + buffer.size() - kSlack);
  const char* taken = buffer.data();
  // Plain rows go straight into the free slots at the end of the list,
  // counted in at the end, or before anything else is added.
  student_list::Room room{};
  std::size_t used = 0;
  for (; next <= last; ++next) {
    // The row is written into the next free slot as the record is read, and
    // counted in only when the record turns out plain.
    if (used == room.count) {
      list.add_rows(used);
      used = 0;
      room = grow(next, [&] { return list.room(); });
    }
    char* const row = room.rows + used * student_list::kRowSize;
    char* const cells = row + student_list::kPrefixSize;
    const char* id;
    std::size_t id_length;
    const char* name;
    std::size_t name_length;
    if (!fields.next(id, id_length) || id_length >= student::kIdField) break;
    if (!fields.next(name, name_length) || name_length >= student::kNameField) break;
    // The name's copy overwrites the blanks after the number, and the cells
    // the blanks after the name.
    console::copy_blank_padded32(row, id, id_length);
    console::copy_blank_padded32(row + kIdWidth, name, name_length);
    float values[4];
    bool plain = id_length < kIdWidth && name_length < kNameWidth;
    const char* scores_end = nullptr;
    bool read = true;
    for (std::size_t k = 0; k < 4; ++k) {
      const char* start;
      std::size_t length;
      const ScoreTexts::Score* const score = fields.next(start, length) ? scores.read(start, length) : nullptr;
      if (score == nullptr) {
        read = false;
        break;
      }
      // Copied at once: the next read may reuse the score's place.
      std::memcpy(cells + k * kRealWidth, score->cell, kRealWidth);
      values[k] = score->value;
      plain = plain && score->plain;
      scores_end = start + length;
    }
    if (!read) break;
    const float total = total_of(values[0], values[1], values[2], values[3]);
    const float average = total / 4.0f;
    plain = plain && std::bit_cast<std::uint32_t>(average * 4.0f) == std::bit_cast<std::uint32_t>(total);
    if (plain) {
      room.averages[used] = average;
      ++used;
      row[student_list::kRowSize - 1] = '\n';
    } else {
      list.add_rows(used);
      used = 0;
      room.count = 0;
      add_record(list, next, {id, id_length}, {name, name_length}, values, average);
    }
    taken = scores_end;
  }
  list.add_rows(used);
  in.consume(static_cast<std::size_t>(taken - buffer.data()));
  return next;
}

}  // namespace

void create_list(console::Input& in, student_list& list, std::int32_t count) {
  // The list grows as records actually arrive: a count alone sets nothing aside.
  const std::int64_t records = count < 1 ? 1 : count;
  ScoreTexts scores;
  for (std::int64_t i = 1; i <= records; ++i) {
    // Plain records straight from the buffer; the next one, and whatever
    // would need a read, through the token reader.
    i = plain_records(in, list, scores, i, records);
    if (i > records) break;
    student s;
    need_text(in, s.id, sizeof s.id, s.id_length, {"the student number", "student", i});
    need_text(in, s.name, sizeof s.name, s.name_length, {"the name", "student", i});
    s.english = need_score(in, {"the English score", "student", i});
    s.math = need_score(in, {"the Math score", "student", i});
    s.physics = need_score(in, {"the Physics score", "student", i});
    s.c_score = need_score(in, {"the C score", "student", i});
    s.average = total_of(s) / 4.0f;
    grow(i, [&] { list.push_back(s); });
  }
}

namespace {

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
      // The rows as they stand: a block is handed to the output whole.
      out.put({slots, size * kRow});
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

void search_list(student_list& list, std::string_view id, std::string_view subject, float score) {
  if (const auto i = Finder(list).find(id)) correct(list, *i, subject, score);
}

namespace {

// The totals table; notes each average in `order` too, when there is one.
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

// The ordered table: the students of `list` in the order of `keys`.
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
    const std::size_t block = key.position / student_list::per_block();
    char* p = out.reserve(kLongestRow);
    // A row's last byte, which tells whether it is plain, is looked at
    // only in a block that has records: it may be a cache line further.
    if (list.all_plain(block) || student_list::plain(slot)) {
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

}  // namespace

void average_sum(student_list& list, console::Output& out) { write_sums(list, out, nullptr); }

void sort(const student_list& list, std::int32_t count, console::Output& out) {
  AverageOrder order = averages_of(list);
  write_ordered(list, order.ordered(count), out);
}

void run(console::Input& in, console::Output& out) {
  student_list list;
  out.prompt(kAskCount);
  const std::int32_t count = need_count(in, {"the number of students", nullptr, 0});
  out.prompt(kAskRecords);
  create_list(in, list, count);
  output_list(list, out);

  out.prompt(kAskCorrections);
  const std::int32_t corrections = need_count(in, {"the number of corrections", nullptr, 0});
  out.prompt(kAskEdits);
  Finder finder(list);
  for (std::int32_t i = 1; i <= corrections; ++i) {
    // The token's text lives only until the next read: keep copies. A
    // number or subject too long for its field simply matches nothing.
    try {
      const std::string id(need(in, {"the student number", "correction", i}).text);
      const std::string subject(need(in, {"the subject", "correction", i}).text);
      const float score = need_score(in, {"the score", "correction", i});
      if (const auto at = finder.find(id)) correct(list, *at, subject, score);
    } catch (const std::bad_alloc&) {
      throw console::Failure("out of memory while reading correction " + std::to_string(i));
    }
  }

  out.put("Alter:\n");
  output_list(list, out);
  // The averages are noted for the ordering as the totals are written; with
  // no memory for that, they are gathered again after the totals.
  std::optional<AverageOrder> order;
  try {
    order.emplace(list.size());
  } catch (const std::bad_alloc&) {
  }
  write_sums(list, out, order ? &*order : nullptr);
  out.put("Sort:\n");
  try {
    if (!order) order.emplace(averages_of(list));
    write_ordered(list, order->ordered(count), out);
  } catch (const std::bad_alloc&) {
    throw console::Failure("out of memory while ordering the class");
  }
}

}  // namespace scoresheet
