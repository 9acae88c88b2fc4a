// The class's records read: plain ones straight from the input buffer, the
// rest one token at a time.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "console/scan.hpp"
#include "scoresheet/read.hpp"
#include "scoresheet/records.hpp"

namespace scoresheet {
namespace {

// Whether the `length` bytes at `text` hold one of 0x80 or above.
bool beyond_ascii(const char* text, std::size_t length) {
  return std::any_of(text, text + length, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Reads plain records straight from the input buffer, from student `next`
// on and at most up to student `last`: six white-space-separated fields,
// the texts short enough for their fields and without NUL bytes, the scores
// real numbers no longer than a token, every field ending well before the
// end of the buffer.
// Stops at the first record that is anything else and leaves it to the
// token reader, which reads it (or reports what is wrong with it) exactly.
// Returns the number of the next student to read. Kept out of line: inlined
// into read_records, its loop took about 3 % more instructions.
[[gnu::noinline]] std::int64_t plain_records(console::Input& in, student_list& list, ScoreTexts& scores,
                                             std::int64_t next, std::int64_t last, std::uint64_t stop_at = UINT64_MAX) {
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
  const bool typed = in.typed();
  for (; next <= last; ++next) {
    const char* id;
    std::size_t id_length;
    const char* name;
    std::size_t name_length;
    if (!fields.next(id, id_length) || id_length >= student::kIdField || (stop != nullptr && id >= stop)) break;
    if (!fields.next(name, name_length) || name_length >= student::kNameField) break;
    // Typed text past ASCII is the token reader's to look at: a character
    // GBK cannot hold, or what an input method's full-width mode types
    // between values, is refused there.
    if (typed && (beyond_ascii(id, id_length) || beyond_ascii(name, name_length))) break;
    float values[4];
    const char* scores_end = nullptr;
    bool read = true;
    for (std::size_t k = 0; k < 4; ++k) {
      const char* start;
      std::size_t length;
      // A score longer than the token reader keeps whole is no number
      // there: it is the token reader's to refuse.
      const ScoreTexts::Score* const score =
          fields.next(start, length) && length <= console::Input::kMaxToken ? scores.read(start, length) : nullptr;
      if (score == nullptr) {
        read = false;
        break;
      }
      values[k] = score->value;
      scores_end = start + length;
    }
    if (!read) break;
    // The texts are followed by at least the slack: whole copies read no
    // further than the buffer.
    grow(next, [&] { list.add(id, id_length, name, name_length, values); });
    taken = scores_end;
  }
  in.consume(static_cast<std::size_t>(taken - buffer.data()));
  return next;
}

}  // namespace

std::int64_t read_records(console::Input& in, student_list& list, ScoreTexts& scores, std::int64_t first,
                          std::int64_t last, std::uint64_t stop_at, RecordEnd* end) {
  std::int64_t i = first;
  for (; i <= last; ++i) {
    const std::int64_t plain_from = i;
    i = plain_records(in, list, scores, i, last, stop_at);
    // The plain records are consumed up to the last one's end.
    if (end != nullptr && i != plain_from) *end = {in.offset(), in.line(), list.size()};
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
    if (end != nullptr) *end = {in.offset(), in.line(), list.size()};
  }
  return i;
}

}  // namespace scoresheet
