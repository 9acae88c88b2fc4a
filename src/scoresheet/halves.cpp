// The class read in halves on two processors: the helper reads from the
// first line past the middle of a file, the program up to there.
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "console/failure.hpp"
#include "console/input.hpp"
#include "console/threads.hpp"
#include "scoresheet/records.hpp"
#include "scoresheet/scoresheet.hpp"

namespace scoresheet {
namespace {

// The second half of a class, read on the helper thread: the students from
// the first line that starts in the second half of the input, up to the
// first that is not read whole, or the end of the input. When the last
// student's last score ends where the input ended, the half is let go:
// the file may have grown since, and that score with it.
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
    ScoreTexts scores;
    // Every record up to the end of the input, or up to the first that
    // cannot be read here: that one is the first half's to read, or
    // report. What is kept ends where a record ends.
    RecordEnd last;
    try {
      read_records(in, half.list, scores, 1, INT64_MAX, UINT64_MAX, &last);
    } catch (const console::Failure&) {
    }
    // Let go when a student was stored past the last end noted (memory ran
    // out on the way), or the last score ends where the input did.
    if (last.students == 0 || last.students != half.list.size() || in.offset() == last.offset) return;
    half.end = *start + last.offset;
    half.line_ends = last.line - first_line;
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
