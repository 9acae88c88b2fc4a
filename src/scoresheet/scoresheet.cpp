#include "scoresheet/scoresheet.hpp"

#include <cstddef>
#include <cstring>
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

char* put_names(char* p, const student& s) {
  p = put_text(p, s.id, s.id_length, kIdWidth);
  return put_text(p, s.name, s.name_length, kNameWidth);
}

// Asks for the record-sized stretch at `at`; a record may straddle two
// cache lines, so both are fetched.
void fetch_record(const void* at) {
  __builtin_prefetch(at);
  __builtin_prefetch(static_cast<const char*>(at) + sizeof(student) - 1);
}

// Asks for the records a few places after `s` in its block, so that a pass
// in order finds each one in the cache.
void fetch_ahead(const student& s) {
  constexpr std::size_t kAhead = 4 * 64;  // bytes
  fetch_record(reinterpret_cast<const char*>(&s) + kAhead);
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

void apply(student& s, std::string_view subject, float score) {
  subject = up_to_nul(subject);
  if (subject == "English") {
    s.english = score;
  } else if (subject == "Math") {
    s.math = score;
  } else if (subject == "Physics") {
    s.physics = score;
  } else if (subject == "C") {
    s.c_score = score;
  }
}

// Finds the first student with a number: by a scan for the first few
// lookups, by an index of first occurrences once there have been enough
// lookups to pay for building it.
class Finder {
 public:
  explicit Finder(student_list& list) : list_(list) {}

  // The first student whose number is `id`, compared as C strings compare.
  student* find(std::string_view id) {
    id = up_to_nul(id);
    if (index_.empty() && scans_ < kScansBeforeIndex) {
      ++scans_;
      for (student& s : list_) {
        if (s.id_text() == id) return &s;
      }
      return nullptr;
    }
    if (index_.empty()) {
      // Built aside and moved in whole: when memory runs out on the way,
      // what was built is freed before the failure is reported.
      std::unordered_map<std::string_view, student*> index;
      index.reserve(list_.size());
      for (student& s : list_) index.emplace(s.id_text(), &s);  // keeps the first
      index_ = std::move(index);
    }
    const auto found = index_.find(id);
    return found == index_.end() ? nullptr : found->second;
  }

 private:
  static constexpr int kScansBeforeIndex = 16;
  student_list& list_;
  int scans_ = 0;
  std::unordered_map<std::string_view, student*> index_;
};

}  // namespace

void student_list::Free::operator()(student* block) const { console::system::free_block(block, kBlockBytes); }

void student_list::add_block() {
  blocks_.reserve(blocks_.size() + 1);  // so the block below is never left unowned
  void* const block = console::system::allocate_block(kBlockBytes);
  if (block == nullptr) throw std::bad_alloc();
  blocks_.emplace_back(static_cast<student*>(block));
}

namespace {

// Appends a record for student `i`; running out of memory says where.
student& grow(student_list& list, std::int64_t i) {
  try {
    return list.emplace_back();
  } catch (const std::bad_alloc&) {
    throw console::Failure("out of memory while reading student " + std::to_string(i));
  }
}

// Reads plain records straight from the input buffer, from student `next`
// on and at most up to student `last`: six white-space-separated fields,
// the texts short enough for their fields and without NUL bytes, the scores
// real numbers, every field ending well before the end of the buffer.
// Stops at the first record that is anything else and leaves it to the
// token reader, which reads it (or reports what is wrong with it) exactly.
// Returns the number of the next student to read.
std::int64_t plain_records(console::Input& in, student_list& list, std::int64_t next, std::int64_t last) {
  const std::string_view buffer = in.buffered();
  // Slack for the block loads and the 32-byte text copies: nothing is read
  // past the end of the buffer.
  constexpr std::size_t kSlack = 128;
  if (buffer.size() <= kSlack) return next;
  // The scanner hands out no field from a block holding a NUL byte.
  console::FieldScanner fields(buffer.data(), buffer.data() + buffer.size() - kSlack);
  const char* taken = buffer.data();
  for (; next <= last; ++next) {
    const char* id;
    std::size_t id_length;
    const char* name;
    std::size_t name_length;
    if (!fields.next(id, id_length) || id_length >= student::kIdField) break;
    if (!fields.next(name, name_length) || name_length >= student::kNameField) break;
    float scores[4];
    const char* scores_end = nullptr;
    bool plain = true;
    for (float& score : scores) {
      const char* start;
      std::size_t length;
      const auto value = fields.next(start, length) ? console::parse_float_padded({start, length}) : std::nullopt;
      if (!value) {
        plain = false;
        break;
      }
      score = *value;
      scores_end = start + length;
    }
    if (!plain) break;
    student& s = grow(list, next);
    // The number's copy runs into the name's field, written after it.
    static_assert(offsetof(student, name) == offsetof(student, id) + student::kIdField && student::kNameField == 32);
    console::copy_blank_padded32(s.id, id, id_length);
    console::copy_blank_padded32(s.name, name, name_length);
    s.id_length = static_cast<std::uint8_t>(id_length);
    s.name_length = static_cast<std::uint8_t>(name_length);
    s.english = scores[0];
    s.math = scores[1];
    s.physics = scores[2];
    s.c_score = scores[3];
    s.average = 0;
    taken = scores_end;
  }
  in.consume(static_cast<std::size_t>(taken - buffer.data()));
  return next;
}

}  // namespace

void create_list(console::Input& in, student_list& list, std::int32_t count) {
  // The list grows as records actually arrive: a count alone sets nothing aside.
  const std::int64_t records = count < 1 ? 1 : count;
  for (std::int64_t i = 1; i <= records; ++i) {
    // Plain records straight from the buffer; the next one, and whatever
    // would need a read, through the token reader.
    i = plain_records(in, list, i, records);
    if (i > records) break;
    student& s = grow(list, i);
    need_text(in, s.id, sizeof s.id, s.id_length, {"the student number", "student", i});
    need_text(in, s.name, sizeof s.name, s.name_length, {"the name", "student", i});
    s.english = need_score(in, {"the English score", "student", i});
    s.math = need_score(in, {"the Math score", "student", i});
    s.physics = need_score(in, {"the Physics score", "student", i});
    s.c_score = need_score(in, {"the C score", "student", i});
    s.average = 0;
  }
}

void output_list(const student_list& list, console::Output& out) {
  out.put(kScoreHeading);
  for (const student& s : list) {
    fetch_ahead(s);
    char* p = put_names(out.reserve(kLongestRow), s);
    p = put_real(p, s.english);
    p = put_real(p, s.math);
    p = put_real(p, s.physics);
    p = put_real(p, s.c_score);
    *p++ = '\n';
    out.commit(p);
  }
  out.put('\n');
}

void search_list(student_list& list, std::string_view id, std::string_view subject, float score) {
  if (student* s = Finder(list).find(id)) apply(*s, subject, score);
}

namespace {

// The totals table; notes each average in `order` too, when there is one.
void write_sums(student_list& list, console::Output& out, AverageOrder* order) {
  out.put("SumAndAvg:\n");
  out.put(kSumHeading);
  for (student& s : list) {
    fetch_ahead(s);
    float total = 0.0f;
    total += s.english;
    total += s.math;
    total += s.physics;
    total += s.c_score;
    s.average = total / 4.0f;
    if (order != nullptr) order->add(s.average);
    char* p = put_names(out.reserve(kLongestRow), s);
    p = put_real(p, total);
    p = put_real(p, s.average);
    *p++ = '\n';
    out.commit(p);
  }
  out.put('\n');
}

// The ordered table: the records of `list` in the order of `keys`.
void write_ordered(const student_list& list, std::span<const AverageOrder::Key> keys, console::Output& out) {
  out.put(kSortHeading);
  constexpr std::size_t kAhead = 16;  // records fetched ahead of the one written
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i + kAhead < keys.size()) fetch_record(&list[keys[i + kAhead].position]);
    const student& s = list[keys[i].position];
    char* p = put_names(out.reserve(kLongestRow), s);
    p = put_real(p, s.average);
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
      if (student* s = finder.find(id)) apply(*s, subject, score);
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
