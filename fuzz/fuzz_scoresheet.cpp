// scoresheet: every run either completes or ends with one error line; when
// it completes, each of its four tables is what the plain reading of the
// input's words gives, formatted as printf formats it: the score table, the
// corrected table, the totals, and the neighbour-exchange sort of the
// corrected class, however the input arrives; and read from a file in two
// halves on two threads, the same bytes and the same error line, and the
// input left where one thread leaves it.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "reference/scoresheet_reference.hpp"
#include "scoresheet/scoresheet.hpp"

namespace {

using scoresheet::student;

// A text as the C string functions see it: up to its first NUL byte.
std::string c_string(const std::string& word) { return std::string(word.c_str()); }

student plain_student(const std::vector<std::string>& words, std::size_t at) {
  student s{};
  const std::string id = c_string(words[at]);
  const std::string name = c_string(words[at + 1]);
  std::memcpy(s.id, id.data(), id.size());
  s.id_length = static_cast<std::uint8_t>(id.size());
  std::memcpy(s.name, name.data(), name.size());
  s.name_length = static_cast<std::uint8_t>(name.size());
  s.english = std::strtof(words[at + 2].c_str(), nullptr);
  s.math = std::strtof(words[at + 3].c_str(), nullptr);
  s.physics = std::strtof(words[at + 4].c_str(), nullptr);
  s.c_score = std::strtof(words[at + 5].c_str(), nullptr);
  return s;
}

std::string score_table(const std::vector<student>& records) {
  std::string table = "ID             Name                English   Math      Physics   C         \n";
  for (const student& s : records) {
    char row[512];
    std::snprintf(row, sizeof row, "%-15.*s%-20.*s", static_cast<int>(s.id_length), s.id,
                  static_cast<int>(s.name_length), s.name);
    table += row + reference::real_cell(s.english) + reference::real_cell(s.math) +
             reference::real_cell(s.physics) + reference::real_cell(s.c_score) + "\n";
  }
  return table + "\n";
}

// The totals table; sets each record's average.
std::string sum_table(std::vector<student>& records) {
  std::string table = "SumAndAvg:\nID             Name                SUM       AVG       \n";
  for (student& s : records) {
    // Added as the processor adds with the total first: of two NaNs the
    // total's comes through (written out: `+` may be emitted either way round).
    const auto add = [](float total, float score) {
      if (std::isnan(total)) return total;
      if (std::isnan(score)) return std::bit_cast<float>(std::bit_cast<std::uint32_t>(score) | 0x00400000u);
      return total + score;
    };
    float total = 0.0f;
    total = add(total, s.english);
    total = add(total, s.math);
    total = add(total, s.physics);
    total = add(total, s.c_score);
    s.average = total / 4.0f;
    char row[512];
    std::snprintf(row, sizeof row, "%-15.*s%-20.*s", static_cast<int>(s.id_length), s.id,
                  static_cast<int>(s.name_length), s.name);
    table += row + reference::real_cell(total) + reference::real_cell(s.average) + "\n";
  }
  return table + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Plan plan = fuzz::plan(data, size);
  const auto result = fuzz::run(plan, [](console::Input& in, console::Output& out) { scoresheet::run(in, out); });
  // The same input as a file whose class two threads read in halves,
  // however short: every byte and the error line as one thread has them.
  testing_support::SharedMemorySource shared(plan.input, plan.chunk());
  const std::uint64_t split = 1 + plan.chunk() * 13 % (plan.input.size() + 1);
  const auto halves = testing_support::run_over(
      [split](console::Input& in, console::Output& out) { scoresheet::run(in, out, {.after = 0, .split = split}); },
      shared, plan.input_block);
  if (halves.out != result.out || halves.error != result.error) fuzz::fail("scoresheet read in halves differs");
  // And the input left where one thread leaves it, for whoever reads on.
  const auto alone = testing_support::run(scoresheet::run, plan.input, plan.chunk(), plan.input_block);
  if (halves.left != alone.left) fuzz::fail("scoresheet read in halves leaves the input elsewhere");
  if (result.error) {
    if (result.error->empty() || result.error->find('\n') != std::string::npos) fuzz::fail("bad error line");
    return 0;
  }
  // A run that completes read every word it needed, each of them valid.
  const std::vector<std::string> words = fuzz::words(plan.input);
  const int count = std::atoi(words[0].c_str());
  const std::size_t records = count < 1 ? 1 : static_cast<std::size_t>(count);
  std::vector<student> students;
  for (std::size_t i = 0; i < records; ++i) students.push_back(plain_student(words, 1 + 6 * i));
  const std::string first = score_table(students);
  std::size_t at = 1 + 6 * records;
  const int corrections = std::atoi(words[at++].c_str());
  for (int i = 0; i < corrections; ++i, at += 3) {
    const std::string id = c_string(words[at]);
    const std::string subject = c_string(words[at + 1]);
    const float score = std::strtof(words[at + 2].c_str(), nullptr);
    for (student& s : students) {
      if (s.id_text() != id) continue;
      if (subject == "English") s.english = score;
      if (subject == "Math") s.math = score;
      if (subject == "Physics") s.physics = score;
      if (subject == "C") s.c_score = score;
      break;
    }
  }
  // The score table right after the prompts, and everything from the
  // corrected table on to the end.
  const std::string& out = result.out;
  const auto table_at = out.find("ID ");
  if (table_at == std::string::npos || out.compare(table_at, first.size(), first) != 0) {
    fuzz::fail("score table differs");
  }
  const std::string corrected = score_table(students);
  const std::string sums = sum_table(students);
  const std::string tail = "Alter:\n" + corrected + sums + "Sort:\n" + reference::sorted_table(students, count);
  if (out.size() < tail.size() || out.compare(out.size() - tail.size(), tail.size(), tail) != 0) {
    fuzz::fail("corrected table, totals or ordered table differ");
  }
  return 0;
}
