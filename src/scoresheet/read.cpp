// Reading the class: plain records straight from the input buffer, every
// other record through the token reader, and the scores' texts remembered.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "console/failure.hpp"
#include "console/messages.hpp"
#include "console/parse.hpp"
#include "console/scan.hpp"
#include "console/terminal.hpp"
#include "console/threads.hpp"
#include "scoresheet/format.hpp"
#include "scoresheet/read.hpp"
#include "scoresheet/scoresheet.hpp"

namespace scoresheet {

std::string Expected::name() const { return console::format(console::_(field), {std::to_string(index)}); }

std::string Expected::words(const char* frame, std::initializer_list<std::string_view> detail) const {
  const std::string named = name();
  std::vector<std::string_view> parts{named};
  parts.insert(parts.end(), detail.begin(), detail.end());
  return console::format(console::_(frame), parts);
}

console::Token need(console::Input& in, const Expected& what) {
  auto token = in.token();
  if (!token) console::bad_end(what.words(console::N_("expected %s")), in);
  return *token;
}

float need_score(console::Input& in, const Expected& what) {
  const console::Token token = need(in, what);
  const auto value = token.truncated ? std::nullopt : console::parse_float(token.text);
  if (!value) console::bad_token(what.words(console::N_("expected %s, a real number")), token);
  return *value;
}

std::int32_t need_count(console::Input& in, const Expected& what) {
  const console::Token token = need(in, what);
  const auto value = token.truncated ? std::nullopt : console::parse_int32(token.text);
  if (!value) {
    console::bad_token(what.words(console::N_("expected %s, an integer from -2147483648 to 2147483647")), token);
  }
  return *value;
}

void need_gbk(const console::Input& in, const console::Token& token, const Expected& what) {
  if (!in.marks_lost() || console::Terminal::active() == nullptr) return;
  for (std::size_t at = 0; at < token.text.size(); ++at) {
    const std::string_view mark = token.text.substr(at);
    if (console::Terminal::lost_at(mark) == 0) continue;
    const std::string line = std::to_string(token.line);
    if (console::Terminal::lost(mark).stray()) {
      // A byte that is no text where it was typed (a Latin-1 byte pasted
      // into a UTF-8 terminal): named by its value.
      throw console::Failure(console::format(
          console::_("%s holds the byte %s, which is no character in the terminal's character set (line %s)"),
          {what.name(), console::in_message(mark.substr(0, console::Terminal::kMark)), line}));
    }
    throw console::Failure(
        console::format(console::_("%s holds '%s', a character that GBK, the text of this program, cannot hold "
                                   "(line %s)"),
                        {what.name(), console::in_message(mark.substr(0, console::Terminal::kMark)), line}));
  }
}

namespace {

// The limit of a text field in words a person can use: its bytes, and how
// many Chinese characters (two bytes each in GBK) that is.
std::string limit_of(const Expected& what, std::size_t field_size) {
  const std::size_t bytes = field_size - 1;
  return what.words(console::N_("expected %s of at most %s bytes (%s Chinese characters)"),
                    {std::to_string(bytes), std::to_string(bytes / 2)});
}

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
  need_gbk(in, token, what);
  if (token.truncated || token.text.size() >= field_size) console::bad_token(limit_of(what, field_size), token);
  store_text(field, field_size, length, up_to_nul(token.text));
}

// Runs `store`, which appends student `i`; running out of memory says where.
template <class Store>
auto grow(std::int64_t i, Store store) {
  try {
    return store();
  } catch (const std::bad_alloc&) {
    throw console::Failure(console::format(console::_("out of memory while reading student %s"), {std::to_string(i)}));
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
                           std::int64_t last, std::uint64_t stop_at = UINT64_MAX) {
  const std::string_view buffer = in.buffered();
  // No record that starts at `stop_at` or after it is read.
  const std::uint64_t here = in.offset();
  if (stop_at <= here) return next;
  const char* const stop = stop_at - here < buffer.size() ? buffer.data() + (stop_at - here) : nullptr;
  // Slack for the block loads and the 32-byte text copies: nothing is read
  // past the end of the buffer.
  constexpr std::size_t kSlack = 128;
  if (buffer.size() <= kSlack) return next;
  // The scanner hands out no field from a block holding a NUL byte.
  console::FieldScanner fields(buffer.data(), buffer.data() + buffer.size() - kSlack);
  const char* taken = buffer.data();
  const bool marks = in.marks_lost();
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
    if (!fields.next(id, id_length) || id_length >= student::kIdField || (stop != nullptr && id >= stop)) break;
    if (!fields.next(name, name_length) || name_length >= student::kNameField) break;
    // Typed text with a character GBK cannot hold is the token reader's to report.
    if (marks && (std::memchr(id, console::Terminal::kLost, id_length) != nullptr ||
                  std::memchr(name, console::Terminal::kLost, name_length) != nullptr)) {
      break;
    }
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

namespace {

// Reads students `first` to `last` into `list`, but none that starts at
// `stop_at` or after it: plain records straight from the buffer; the next
// one, and whatever would need a read, through the token reader. Returns
// the number of the next student to read.
std::int64_t read_records(console::Input& in, student_list& list, ScoreTexts& scores, std::int64_t first,
                          std::int64_t last, std::uint64_t stop_at = UINT64_MAX) {
  std::int64_t i = first;
  for (; i <= last; ++i) {
    i = plain_records(in, list, scores, i, last, stop_at);
    if (i > last) break;
    if (stop_at != UINT64_MAX && (!in.skip_space() || in.offset() >= stop_at)) break;
    student s;
    need_text(in, s.id, sizeof s.id, s.id_length, {console::N_("the student number of student %s"), i});
    need_text(in, s.name, sizeof s.name, s.name_length, {console::N_("the name of student %s"), i});
    s.english = need_score(in, {console::N_("the English score of student %s"), i});
    s.math = need_score(in, {console::N_("the Math score of student %s"), i});
    s.physics = need_score(in, {console::N_("the Physics score of student %s"), i});
    s.c_score = need_score(in, {console::N_("the C score of student %s"), i});
    s.average = total_of(s) / 4.0f;
    grow(i, [&] { list.push_back(s); });
  }
  return i;
}

// The second half of a class, read on the helper thread: the students from
// the first line that starts in the second half of the input, up to the
// first that is not read whole, or the end of the input.
struct SecondHalf {
  student_list list;
  bool read = false;            // its start was found and read from
  std::uint64_t start = 0;      // where its first record starts in the input
  std::uint64_t end = 0;        // where its last record read ends
  std::uint64_t line_ends = 0;  // between the two
};

// Where the first line that starts at `from` or after it starts, if any.
std::optional<std::uint64_t> line_start_from(console::Source& source, std::uint64_t from) {
  char chunk[4096];
  for (std::uint64_t at = from - 1;;) {
    const std::size_t got = source.read_at(chunk, sizeof chunk, at);
    if (got == 0) return std::nullopt;
    if (const void* const end = std::memchr(chunk, '\n', got)) {
      return at + static_cast<std::uint64_t>(static_cast<const char*>(end) - chunk) + 1;
    }
    at += got;
  }
}

void read_second_half(console::Source& source, std::uint64_t middle, SecondHalf& half) noexcept {
  try {
    const auto start = line_start_from(source, middle);
    if (!start) return;
    console::SharedSource rest(source, *start);
    console::Input in(rest);
    if (!in.skip_space()) return;
    half.start = *start + in.offset();
    const std::uint64_t first_line = in.line();
    std::uint64_t end = half.start;
    std::uint64_t end_line = first_line;
    ScoreTexts scores;
    // Record by record, so that what is kept ends where a record ends:
    // whatever cannot be read here is the first half's to read, or report.
    for (std::int64_t i = 1;; ++i) {
      try {
        read_records(in, half.list, scores, i, i);
      } catch (const console::Failure&) {
        break;
      }
      end = *start + in.offset();
      end_line = in.line();
    }
    half.end = end;
    half.line_ends = end_line - first_line;
    half.read = true;
  } catch (...) {
    half.read = false;  // no memory, or the file could not be read: the first half reads on
  }
}

}  // namespace

void create_list(console::Input& in, student_list& list, std::int32_t count, const Sharing& sharing) {
  // The list grows as records actually arrive: a count alone sets nothing aside.
  const std::int64_t records = count < 1 ? 1 : count;
  ScoreTexts scores;
  std::int64_t next = 1;
  const std::optional<std::uint64_t> file = in.source().shared_size();
  const std::uint64_t from = in.offset();
  if (file && records >= sharing.after && records > 1 && *file > from + 1) {
    // The helper reads from the first line of the input's second half, as
    // if it were where a record starts; this thread reads up to there.
    const std::uint64_t middle = from + (sharing.split != 0 ? sharing.split : (*file - from) / 2);
    // Two threads read: no third reads ahead for this one.
    in.read_here();
    SecondHalf second;
    console::OrderedPieces helper(1, 1, [&](std::size_t, std::size_t) {
      read_second_half(in.source(), middle, second);
    });
    next = read_records(in, list, scores, 1, records, middle);
    (void)helper.next();  // the second half, read
    // Kept when the first half ends where the second starts, and the class
    // holds all it read; else the first half reads on, and what the helper
    // read is let go.
    const auto wanted = static_cast<std::size_t>(records - next + 1);
    if (second.read && second.list.size() > 0 && second.list.size() <= wanted && in.skip_space() &&
        in.offset() == second.start) {
      const std::uint64_t line = in.line() + second.line_ends;
      next += static_cast<std::int64_t>(second.list.size());
      grow(next - 1, [&] { list.append(std::move(second.list)); });
      in.skip_to(second.end, line, false);
    }
  }
  read_records(in, list, scores, next, records);
}

}  // namespace scoresheet
