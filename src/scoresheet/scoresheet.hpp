// The score sheet of one class: reading the students, the score table, the
// corrections, the totals and averages, and the class ordered by average.
#pragma once
#include <cstdint>
#include <string_view>

#include "console/input.hpp"
#include "console/output.hpp"
#include "scoresheet/list.hpp"

namespace scoresheet {

/// How a long class from a file is read on two processors
/// (console::Source::shared_size): once it has at least `after` students,
/// a helper thread reads the students from the first line that starts past
/// the middle of the rest of the input (or `split` bytes into it, when not
/// 0), as if a record started there, while this thread reads up to there.
/// The helper's students are kept only when this thread's end exactly where
/// the helper's start; the students read are those one thread reads.
struct Sharing {
  std::int64_t after = 100000;
  std::uint64_t split = 0;
};

/// Reads the class: `count` records, or one when the count is below 1.
/// Each record is a student number (at most 19 bytes), a name (at most 31
/// bytes) and the English, Math, Physics and C scores, separated by any
/// white space. Missing or malformed fields are bad input.
void create_list(console::Input& in, student_list& list, std::int32_t count, const Sharing& sharing = {});

/// The score table: a heading, one row per student, and an empty line.
void output_list(const student_list& list, console::Output& out);

/// Overwrites one score of the first student whose number is `id`: the
/// subject is "English", "Math", "Physics" or "C", compared exactly. Any
/// other subject, or a number nobody has, changes nothing. Texts compare
/// as C strings: up to a NUL byte.
void search_list(student_list& list, std::string_view id, std::string_view subject, float score);

/// "SumAndAvg:", then each student's total (the four scores added in single
/// precision, in order) and average (the total divided by 4, stored in the
/// record), and an empty line.
void average_sum(student_list& list, console::Output& out);

/// Writes the table of numbers, names and averages with the class ordered by
/// ascending average, as repeated exchanges of neighbours whose first
/// average is strictly greater would order it: equal averages keep their
/// order, and no record moves past one whose average is not a number.
/// Nothing moves when `count` (the student count as read) is below 2.
void sort(const student_list& list, std::int32_t count, console::Output& out);

/// The whole program: prompts, the class, the table, the corrections, the
/// corrected table, the totals, and the ordered table.
void run(console::Input& in, console::Output& out);

/// run, reading a long class as `sharing` says.
void run(console::Input& in, console::Output& out, const Sharing& sharing);

}  // namespace scoresheet
