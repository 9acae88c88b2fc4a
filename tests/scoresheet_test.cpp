#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "reference/scoresheet_reference.hpp"
#include "run_in_memory.hpp"
#include "same_lines.hpp"
#include "threaded_io.hpp"
#include "scoresheet/format.hpp"
#include "scoresheet/scoresheet.hpp"

namespace {

using scoresheet::student;
using scoresheet::total_of;

std::string fixed2(float value) {
  char buffer[64];
  return {buffer, scoresheet::format_fixed2(buffer, value)};
}

std::string printf_fixed2(float value) { return reference::real_cell(value, 0); }

TEST(FormatFixed2, MatchesPrintfOnChosenValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const float v : {0.0f, -0.0f, 1.0f, -1.0f, 75.25f, 301.0f, 0.005f, 0.015f, 0.125f, 0.375f,
                        -0.125f, 2.675f, 99.995f, -0.001f, 0.0049999f, 1e-45f, -1e-45f, 1e-10f,
                        16777216.0f, 16777217.0f, 1.4e17f, 1.5e17f, 3.4028235e38f, -3.4028235e38f,
                        inf, -inf, nan, -nan, 0.3f, 1234567.8f}) {
    EXPECT_EQ(fixed2(v), printf_fixed2(v)) << printf_fixed2(v);
  }
}

TEST(FormatFixed2, MatchesPrintfOnExactTiesAndASpreadOfBitPatterns) {
  // Values with an exact binary tie at the third decimal: k/8 for odd k.
  for (int k = -20001; k <= 20001; k += 2) {
    const float v = static_cast<float>(k) / 8.0f;
    ASSERT_EQ(fixed2(v), printf_fixed2(v)) << k;
  }
  // Thousandths, the values people type.
  for (int k = -200000; k <= 200000; ++k) {
    const float v = static_cast<float>(k) / 1000.0f;
    ASSERT_EQ(fixed2(v), printf_fixed2(v)) << k;
  }
  // Every 997th bit pattern: all exponents, both signs, NaNs and infinities.
  for (std::uint64_t b = 0; b <= 0xffffffffu; b += 997) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(b));
    ASSERT_EQ(fixed2(v), printf_fixed2(v)) << std::hex << b;
  }
}

// A cell as put_real writes it, next to what printf's "%-10.2f" writes.
testing::AssertionResult cell_as_printf(float value) {
  char cell[64];
  const std::string ours(cell, scoresheet::put_real(cell, value));
  const std::string wanted = reference::real_cell(value);
  if (ours == wanted) return testing::AssertionSuccess();
  return testing::AssertionFailure() << std::hexfloat << value << ": '" << ours << "', printf '" << wanted << "'";
}

TEST(PutReal, WritesEveryCellAsPrintfDoes) {
  // Thousandths and exact binary ties around every digit count, up to and
  // past the largest value spelled inline.
  for (int k = -1100000; k <= 1100000; ++k) ASSERT_TRUE(cell_as_printf(static_cast<float>(k) / 1000.0f));
  for (int k = -9001; k <= 9001; k += 2) ASSERT_TRUE(cell_as_printf(static_cast<float>(k) / 8.0f));
  for (const float v : {999.99f, 999.994f, 999.995f, 999.996f, 1023.99f, 1024.0f, -999.995f, 1e-45f, -0.0f,
                        std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                        12345678.0f, -1234567.0f}) {
    ASSERT_TRUE(cell_as_printf(v));
  }
  // Every 997th bit pattern: all exponents, both signs.
  for (std::uint64_t b = 0; b <= 0xffffffffu; b += 997) {
    ASSERT_TRUE(cell_as_printf(std::bit_cast<float>(static_cast<std::uint32_t>(b))));
  }
  // Every value from 0 to 1024 whose hundredths need the rounding rule:
  // all single-precision values in [0.5, 1024), each 61st.
  for (std::uint32_t b = std::bit_cast<std::uint32_t>(0.5f); b < std::bit_cast<std::uint32_t>(1024.0f); b += 61) {
    ASSERT_TRUE(cell_as_printf(std::bit_cast<float>(b)));
  }
}

testing_support::Run run_sheet(const std::string& input) {
  return testing_support::run(scoresheet::run, input, 5, 7);
}

TEST(CreateList, ReadsOneRecordForACountBelowOneAndAnyWhiteSpaceBetweenFields) {
  for (const std::string count : {"0", "-1", "-2147483648", "1"}) {
    scoresheet::student_list list;
    const std::string input = "s1\nAnn 1\n2 3\t4 s2 Bob 5 6 7 8";
    console::MemorySource source(input, 3);
    console::Input in(source, nullptr, 5);
    scoresheet::create_list(in, list, std::stoi(count));
    ASSERT_EQ(list.size(), 1u) << count;
    const student s = list.get(0);
    EXPECT_EQ(s.id_text(), "s1");
    EXPECT_EQ(s.name_text(), "Ann");
    EXPECT_EQ(s.english, 1.0f);
    EXPECT_EQ(s.c_score, 4.0f);
    EXPECT_EQ(in.token()->text, "s2") << "read past the one record";
  }
}

TEST(ScoresheetRun, RejectsMissingOrMalformedFieldsNamingThem) {
  const std::string id19(19, 'i');
  const std::string name31(31, 'n');
  struct Case {
    std::string input;
    std::string error;  // empty: the run succeeds
  };
  const std::vector<Case> cases = {
      {"", "expected the number of students, got end of input (line 1)"},
      {"two", "expected the number of students, an integer from -2147483648 to 2147483647, got 'two' (line 1)"},
      {"2\n1 A 1 2 3 4\n", "expected the student number of student 2, got end of input (line 2)"},
      {"1\n1 A 1 2 3\n", "expected the C score of student 1, got end of input (line 2)"},
      {"1\n1 A 1 x 3 4\n", "expected the Math score of student 1, a real number, got 'x' (line 2)"},
      {"1\n" + id19 + " " + name31 + " 1 2 3 4 0", ""},
      {"1\n" + id19 + "i A 1 2 3 4 0",
       "expected the student number of student 1 of at most 19 bytes (9 Chinese characters), got '" + id19 + "i' (line 2)"},
      {"1\n1 " + name31 + "n 1 2 3 4 0",
       "expected the name of student 1 of at most 31 bytes (15 Chinese characters), got '" + name31 + "n' (line 2)"},
      {"1\n1 A 1 2 3 4", "expected the number of corrections, got end of input (line 2)"},
      {"1\n1 A 1 2 3 4\n2\n1 Math 5\n1 C", "expected the score of correction 2, got end of input (line 5)"},
      {"1\n1 A 1 2 3 4\n1\n1 Math 5,5", "expected the score of correction 1, a real number, got '5,5' (line 4)"},
      {"1\n1 A 1 2 3 4\n1\n" + std::string(300, 'x') + " Math 5", ""},
      {"2000000000\n1 A 1 2 3 4\n2 B 1 2 3 4\n3 C 1 2 3 4\n",
       "expected the student number of student 4, got end of input (line 4)"},
  };
  for (const Case& c : cases) {
    const auto result = run_sheet(c.input);
    if (c.error.empty()) {
      EXPECT_FALSE(result.error) << c.input << ": " << *result.error;
    } else {
      ASSERT_TRUE(result.error) << c.input;
      EXPECT_EQ(*result.error, c.error) << c.input;
    }
  }
}

TEST(ScoresheetRun, KeepsTheFirstTableWhenACorrectionFails) {
  const auto result = run_sheet("1\nA Ann 1 2 3 4\n1\nA Math");
  ASSERT_TRUE(result.error);
  EXPECT_NE(result.out.find("A              Ann                 1.00      2.00      3.00      4.00      \n\n"),
            std::string::npos);
  EXPECT_EQ(result.out.find("Alter:"), std::string::npos);
}

// A student named "N" with these scores and the average they give.
student record(const std::string& id, const std::vector<float>& scores) {
  student s{};
  std::memset(s.id, ' ', sizeof s.id);
  std::memset(s.name, ' ', sizeof s.name);
  std::memcpy(s.id, id.data(), id.size());
  s.id_length = static_cast<std::uint8_t>(id.size());
  s.name[0] = 'N';
  s.name_length = 1;
  s.english = scores[0];
  s.math = scores[1];
  s.physics = scores[2];
  s.c_score = scores[3];
  s.average = total_of(s) / 4.0f;
  return s;
}

void fill(scoresheet::student_list& list, const std::vector<std::pair<std::string, std::vector<float>>>& rows) {
  for (const auto& [id, scores] : rows) list.push_back(record(id, scores));
}

std::vector<float> scores_of(const student& s) { return {s.english, s.math, s.physics, s.c_score}; }

TEST(SearchList, ChangesOneFieldOfTheFirstMatchingRecordOnly) {
  struct Case {
    std::string id;
    std::string subject;
    // Expected english, math, physics, c of the first and second "7" records.
    std::vector<float> first;
    std::vector<float> second;
  };
  const std::vector<Case> cases = {
      {"7", "English", {9, 1, 1, 1}, {2, 2, 2, 2}},
      {"7", "Math", {1, 9, 1, 1}, {2, 2, 2, 2}},
      {"7", "Physics", {1, 1, 9, 1}, {2, 2, 2, 2}},
      {"7", "C", {1, 1, 1, 9}, {2, 2, 2, 2}},
      {"7", "english", {1, 1, 1, 1}, {2, 2, 2, 2}},
      {"7", "math", {1, 1, 1, 1}, {2, 2, 2, 2}},
      {"7", "c", {1, 1, 1, 1}, {2, 2, 2, 2}},
      {"7", "Englishx", {1, 1, 1, 1}, {2, 2, 2, 2}},
      {"8", "Math", {1, 1, 1, 1}, {2, 2, 2, 2}},
      {"7 ", "Math", {1, 1, 1, 1}, {2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    scoresheet::student_list list;
    fill(list, {{"7", {1, 1, 1, 1}}, {"7", {2, 2, 2, 2}}});
    scoresheet::search_list(list, c.id, c.subject, 9.0f);
    const std::vector<float> first = scores_of(list.get(0));
    const std::vector<float> second = scores_of(list.get(1));
    EXPECT_EQ(first, c.first) << c.id << " " << c.subject;
    EXPECT_EQ(second, c.second) << c.id << " " << c.subject;
  }
}

TEST(ScoresheetRun, ManyCorrectionsGoToTheFirstMatchAsOneByOneWould) {
  // Enough corrections that the lookups go through an index.
  std::mt19937 rng(3);
  std::string input = "300\n";
  for (int i = 0; i < 300; ++i) input += "id" + std::to_string(i % 120) + " n 1 2 3 4\n";
  input += "500\n";
  scoresheet::student_list expected;
  {
    console::MemorySource source(input);
    console::Input in(source);
    (void)in.token();
    scoresheet::create_list(in, expected, 300);
  }
  const char* subjects[] = {"English", "Math", "Physics", "C", "math", "Art"};
  for (int i = 0; i < 500; ++i) {
    const std::string id = "id" + std::to_string(rng() % 140);
    const char* subject = subjects[rng() % 6];
    const float score = static_cast<float>(rng() % 1000) / 10.0f;
    input += id + " " + subject + " " + std::to_string(score) + "\n";
    scoresheet::search_list(expected, id, subject, score);
  }
  console::StringSink sink;
  {
    console::Output out(sink);
    scoresheet::output_list(expected, out);
    out.flush();
  }
  const auto result = run_sheet(input);
  ASSERT_FALSE(result.error) << *result.error;
  const auto alter = result.out.find("Alter:\n");
  ASSERT_NE(alter, std::string::npos);
  EXPECT_EQ(result.out.substr(alter + 7, sink.text.size()), sink.text);
}

TEST(AverageSum, AddsInSinglePrecisionInOrder) {
  // 2^24 + 1 + 1 in single precision stays 2^24: each addition rounds.
  scoresheet::student_list list;
  fill(list, {{"a", {90, 80, 70, 61}}, {"b", {16777216.0f, 1, 1, 0}}, {"c", {0.1f, 0.2f, 0.3f, 0.4f}}});
  // Stored with an average its scores do not give: the totals set it.
  student d = record("d", {1, 2, 3, 4});
  d.average = 0;
  list.push_back(d);
  console::StringSink sink;
  {
    console::Output out(sink);
    scoresheet::average_sum(list, out);
    out.flush();
  }
  const double wide_total = 16777216.0 + 1.0 + 1.0 + 0.0;
  char wide[32];
  std::snprintf(wide, sizeof wide, "%.2f", wide_total);
  EXPECT_EQ(std::string(wide), "16777218.00");  // what a double sum would print
  EXPECT_EQ(sink.text,
            "SumAndAvg:\n"
            "ID             Name                SUM       AVG       \n"
            "a              N                   301.00    75.25     \n"
            "b              N                   16777216.004194304.00\n"
            "c              N                   1.00      0.25      \n"
            "d              N                   10.00     2.50      \n"
            "\n");
  EXPECT_EQ(list.get(0).average, 75.25f);
  EXPECT_EQ(list.get(1).average, 4194304.0f);
  float total = 0.1f;
  total += 0.2f;
  total += 0.3f;
  total += 0.4f;
  EXPECT_EQ(list.get(2).average, total / 4.0f);
  EXPECT_EQ(list.get(3).average, 2.5f);
}

TEST(AverageSum, OfTwoNaNsTheTotalsComesThroughWhereverTheTotalIsWorkedOut) {
  // The sign of a NaN is printed ("nan", "-nan"). Of a NaN total and a NaN
  // score the total's stays, as the processor's add with the total first
  // gives it; the totals table, the stored class and the ordered table must
  // all show the one NaN, whichever way round the compiler put an add.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> scores;
    const char* cells;  // SUM and AVG as printed
  };
  const Case cases[] = {
      {{inf, -nan, nan, 85.5f}, "-nan      -nan      "},
      {{nan, -nan, 1, 2}, "nan       nan       "},
      {{1, -nan, nan, inf}, "-nan      -nan      "},
      {{-nan, nan, -nan, nan}, "-nan      -nan      "},
      {{2, 3, nan, -nan}, "nan       nan       "},
      // No score a NaN: an infinity less itself makes the processor's own.
      {{inf, -inf, 1, 2}, "-nan      -nan      "},
      {{1, 2, -inf, inf}, "-nan      -nan      "},
      {{1, inf, -inf, nan}, "-nan      -nan      "},
  };
  scoresheet::student_list list;
  std::string expected = "SumAndAvg:\nID             Name                SUM       AVG       \n";
  for (const Case& c : cases) {
    list.push_back(record("s", c.scores));
    expected += std::string("s              N                   ") + c.cells + "\n";
  }
  console::StringSink sink;
  {
    console::Output out(sink);
    scoresheet::average_sum(list, out);
    out.flush();
  }
  EXPECT_EQ(sink.text, expected + "\n");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const float average = list.get(i).average;
    EXPECT_TRUE(std::isnan(average)) << "student " << i;
    EXPECT_EQ(std::signbit(average), std::string_view(cases[i].cells).starts_with("-")) << "student " << i;
  }
}

// The score table as printf writes it.
std::string printf_table(const std::vector<student>& records) {
  std::string table = "ID             Name                English   Math      Physics   C         \n";
  for (const student& s : records) {
    char row[256];
    std::snprintf(row, sizeof row, "%-15.*s%-20.*s", static_cast<int>(s.id_length), s.id,
                  static_cast<int>(s.name_length), s.name);
    table += row + reference::real_cell(s.english) + reference::real_cell(s.math) +
             reference::real_cell(s.physics) + reference::real_cell(s.c_score) + "\n";
  }
  return table + "\n";
}

std::string score_table(const scoresheet::student_list& list) {
  console::StringSink sink;
  console::Output out(sink);
  scoresheet::output_list(list, out);
  out.flush();
  return sink.text;
}

testing::AssertionResult same_student(const student& got, const student& wanted) {
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  if (got.id_text() == wanted.id_text() && got.name_text() == wanted.name_text() &&
      bits(got.english) == bits(wanted.english) && bits(got.math) == bits(wanted.math) &&
      bits(got.physics) == bits(wanted.physics) && bits(got.c_score) == bits(wanted.c_score) &&
      bits(got.average) == bits(wanted.average)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "got " << got.id_text() << " " << got.name_text() << " " << std::hexfloat
                                     << got.english << " " << got.math << " " << got.physics << " " << got.c_score
                                     << " " << got.average << ", wanted " << wanted.id_text() << " "
                                     << wanted.name_text() << " " << wanted.english << " " << wanted.math << " "
                                     << wanted.physics << " " << wanted.c_score << " " << wanted.average;
}

TEST(CreateList, ReadsAClassOfSeveralBlocksWithEveryKindOfStudentAmongThem) {
  // Plain rows written in place, block after block, with students kept as
  // records now and then: a long name, a cell that reads back as another
  // number, a long score text.
  const std::size_t count = 2 * scoresheet::student_list::per_block() + 500;
  std::string input;
  std::vector<student> expected;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string id = "s" + std::to_string(i);
    const std::string name = i % 997 == 5 ? std::string(25, 'L') : "n" + std::to_string(i % 300);
    const std::string scores[4] = {std::to_string(i % 1000) + "." + std::to_string(i % 10), std::to_string(i % 101),
                                   i % 1013 == 7 ? "99.999" : "0.5", i % 1500 == 9 ? "12.50000000" : "7.25"};
    input += id + " " + name + " " + scores[0] + " " + scores[1] + "\n" + scores[2] + " " + scores[3] + "\n";
    std::vector<float> values;
    for (const std::string& text : scores) values.push_back(std::strtof(text.c_str(), nullptr));
    student s = record(id, values);
    std::memset(s.name, ' ', sizeof s.name);
    std::memcpy(s.name, name.data(), name.size());
    s.name_length = static_cast<std::uint8_t>(name.size());
    expected.push_back(s);
  }
  for (const std::size_t chunk : {std::size_t{1000}, SIZE_MAX}) {
    console::MemorySource source(input, chunk);
    console::Input in(source);
    scoresheet::student_list list;
    scoresheet::create_list(in, list, static_cast<std::int32_t>(count));
    ASSERT_EQ(list.size(), count);
    for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(same_student(list.get(i), expected[i])) << "student " << i;
    EXPECT_TRUE(testing_support::same_lines(score_table(list), printf_table(expected))) << "chunk " << chunk;
  }
}

TEST(StudentList, GivesBackEveryStudentAsStoredAndWritesItsRowAsPrintfDoes) {
  // Students whose rows can be kept as they print and students that cannot:
  // texts at and past the column widths, cells longer than ten bytes, cells
  // that read back as another number, NaNs, negative zeros, averages their
  // scores do not give. The first block's worth are all plain, so that one
  // is written whole; later blocks mix both kinds.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float plain_scores[] = {0.0f, 85.5f, 61.0f, 99.99f, -3.5f, 999.99f, -0.0f, 1000.0f, 0.25f, inf, nan};
  const float other_scores[] = {99.999f, 0.001f, -0.001f, 1e7f, -123456.78f, -nan, 999.995f, 0.1f, 1e-40f, 2.675f};
  std::mt19937 rng(11);
  const auto text = [&](std::size_t length) {
    std::string t(length, 'x');
    for (char& c : t) c = static_cast<char>(rng() % 3 == 0 ? 0xa1 + rng() % 90 : 'a' + rng() % 26);
    return t;
  };
  const std::size_t first_block = scoresheet::student_list::per_block();
  std::vector<student> records;
  scoresheet::student_list list;
  for (std::size_t i = 0; i < first_block + 40000; ++i) {
    const bool mixed = i >= first_block;
    const std::size_t id_length = mixed && rng() % 8 == 0 ? 14 + rng() % 6 : 1 + rng() % 14;
    const std::size_t name_length = mixed && rng() % 8 == 0 ? 19 + rng() % 13 : 1 + rng() % 19;
    std::vector<float> scores(4);
    for (float& v : scores) {
      v = mixed && rng() % 10 == 0 ? other_scores[rng() % std::size(other_scores)]
                                   : plain_scores[rng() % std::size(plain_scores)];
    }
    student s = record("", scores);
    const std::string id = text(id_length);
    const std::string name = text(name_length);
    std::memcpy(s.id, id.data(), id.size());
    s.id_length = static_cast<std::uint8_t>(id.size());
    std::memset(s.name, ' ', sizeof s.name);
    std::memcpy(s.name, name.data(), name.size());
    s.name_length = static_cast<std::uint8_t>(name.size());
    if (mixed && rng() % 20 == 0) s.average = 7.0f;
    records.push_back(s);
    list.push_back(s);
  }
  const auto check = [&](const char* when) {
    ASSERT_EQ(list.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      ASSERT_TRUE(same_student(list.get(i), records[i])) << when << ", student " << i;
      ASSERT_EQ(list.id(i), records[i].id_text()) << when << ", student " << i;
    }
    ASSERT_TRUE(testing_support::same_lines(score_table(list), printf_table(records))) << when;
  };
  check("as stored");
  // Replaced: plain rows by records and by other plain rows, records by plain rows.
  for (std::size_t n = 0; n < 3000; ++n) {
    const std::size_t i = rng() % records.size();
    student s = records[i];
    switch (rng() % 3) {
      case 0:
        s.name_length = 25;
        std::memset(s.name, 'q', 25);
        break;
      case 1:
        s.math = plain_scores[rng() % std::size(plain_scores)];
        s.average = total_of(s) / 4.0f;
        break;
      default:
        s = record(text(1 + rng() % 14), {1.5f, 2.0f, 3.0f, 4.25f});
        break;
    }
    records[i] = s;
    list.set(i, s);
  }
  check("after replacing some");
}

TEST(OutputList, WritesEveryScoreCellAsPrintfDoesInAClassOfAnySize) {
  // Each value several times, in an order that makes values evict one
  // another from the cache of cells a large class uses and come back:
  // every whole number and half from -1000 to 1000, tenths, exact ties,
  // and bit patterns of every kind (zeros of both signs, denormals, NaNs,
  // infinities, values whose cell is longer than its column).
  std::vector<float> values;
  for (int k = -2000; k <= 2000; ++k) values.push_back(static_cast<float>(k) / 2.0f);
  for (int k = 0; k <= 1000; ++k) values.push_back(static_cast<float>(k) / 10.0f);
  for (int k = -801; k <= 801; k += 2) values.push_back(static_cast<float>(k) / 8.0f);
  for (const std::uint32_t b : {0x00000000u, 0x80000000u, 0x00000001u, 0x807fffffu, 0x7f800000u, 0xff800000u,
                                0x7fc00000u, 0xffc00000u, 0x7f800001u, 0xffffffffu, 0x7f7fffffu, 0xff7fffffu,
                                0x447a0000u, 0x4479ffffu, 0xc479ffffu, 0x5d5e0b6bu}) {
    values.push_back(std::bit_cast<float>(b));
  }
  std::mt19937 rng(43);
  for (int k = 0; k < 4000; ++k) values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
  std::vector<float> scores;
  for (int round = 0; round < 3; ++round) {
    std::shuffle(values.begin(), values.end(), rng);
    scores.insert(scores.end(), values.begin(), values.end());
  }
  // A class too small for the cache, and one large enough.
  for (const std::size_t students : {std::size_t{7}, std::size_t{300}, scores.size() / 4}) {
    std::vector<student> records;
    scoresheet::student_list list;
    for (std::size_t i = 0; i < students; ++i) {
      records.push_back(record("s" + std::to_string(i), {scores.data() + 4 * i, scores.data() + 4 * i + 4}));
      list.push_back(records.back());
    }
    EXPECT_TRUE(testing_support::same_lines(score_table(list), printf_table(records))) << students << " students";
  }
}

// The ordered table as written for these records.
std::string sorted_table(const std::vector<student>& records, int count) {
  scoresheet::student_list list;
  for (const student& s : records) list.push_back(s);
  console::StringSink sink;
  console::Output out(sink);
  scoresheet::sort(list, count, out);
  out.flush();
  return sink.text;
}

TEST(Sort, OrdersAsNeighbourExchangesWould) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(5);
  const float pool[] = {70.0f, 80.0f, 90.0f, 80.0f, -0.0f, 0.0f, nan, 75.25f,
                        std::numeric_limits<float>::infinity(), -5.0f, 80.000008f};
  for (int round = 0; round < 3000; ++round) {
    // Mostly small classes; some long enough for the radix sort.
    const int size = round % 10 == 0 ? 300 + static_cast<int>(rng() % 700) : 1 + static_cast<int>(rng() % 12);
    std::vector<student> records;
    for (int i = 0; i < size; ++i) {
      const float a = pool[rng() % std::size(pool)];
      records.push_back(record(std::to_string(i), {a, a, a, a}));
      // Mostly the average the scores give; some averages as set apart
      // from their scores.
      if (rng() % 4 == 0) records.back().average = a;
    }
    ASSERT_EQ(sorted_table(records, size), reference::sorted_table(records, size)) << "round " << round;
  }
}

TEST(Sort, MovesNothingForACountBelowTwo) {
  std::vector<student> records = {record("b", {9, 9, 9, 9}), record("a", {1, 1, 1, 1})};
  records[0].average = 9;
  records[1].average = 1;
  // A count below 2 with a list of two cannot come from reading, but shows
  // that the count, not the list, bounds the work.
  for (const int count : {1, 0, -3}) {
    EXPECT_EQ(sorted_table(records, count),
              "ID             Name                AVG       \n"
              "b              N                   9.00      \n"
              "a              N                   1.00      \n");
  }
  EXPECT_EQ(sorted_table(records, 2),
            "ID             Name                AVG       \n"
            "a              N                   1.00      \n"
            "b              N                   9.00      \n");
}

}  // namespace

TEST(ScoresheetRun, ALargeClassInEveryFormReadsAsAPlainReaderWouldRead) {
  // Long enough that most records are read straight from the input buffer,
  // with texts at their limits, GBK bytes, every white space and the real
  // forms strtof takes; then a bad score late on must be reported with its
  // student and line, whichever way the record was read.
  std::mt19937 rng(5);
  const std::vector<std::string> gaps = {" ", "\t", "\n", "\r\n", "  \n ", "\v\f"};
  const std::vector<std::string> reals = {"85", "-3.5", "1e3", "inf", "nan", "0x1p3", "+4", "99.999", "7.", ".5"};
  const std::vector<std::string> subjects = {"English", "Math", "Physics", "C"};
  const auto text = [&](std::size_t longest) {
    std::string t(1 + rng() % longest, 'x');
    for (char& c : t) c = rng() % 5 == 0 ? static_cast<char>(0xb0 + rng() % 16) : static_cast<char>('a' + rng() % 26);
    return t;
  };
  for (const bool with_bad : {false, true}) {
    const int count = 5000;
    const int bad_at = with_bad ? 1000 + static_cast<int>(rng() % 3000) : -1;
    std::string input = std::to_string(count) + "\n";
    std::string table = "ID             Name                English   Math      Physics   C         \n";
    std::string error;
    for (int i = 1; i <= count; ++i) {
      const std::string id = text(19);
      const std::string name = text(31);
      char row[256];
      int used = std::snprintf(row, sizeof row, "%-15s%-20s", id.c_str(), name.c_str());
      input += id + gaps[rng() % gaps.size()] + name;
      for (std::size_t k = 0; k < 4; ++k) {
        input += gaps[rng() % gaps.size()];
        std::string score = reals[rng() % reals.size()];
        if (i == bad_at && k == 2) {
          score = "8O";
          const auto line = 1 + std::count(input.begin(), input.end(), '\n');
          error = "expected the " + subjects[k] + " score of student " + std::to_string(i) +
                  ", a real number, got '8O' (line " + std::to_string(line) + ")";
        }
        input += score;
        used += std::snprintf(row + used, sizeof row - static_cast<std::size_t>(used), "%s",
                              reference::real_cell(std::strtof(score.c_str(), nullptr)).c_str());
      }
      table += std::string(row) + "\n";
      input += gaps[rng() % gaps.size()];
    }
    input += "0\n";
    for (const std::size_t chunk : {std::size_t{4096}, SIZE_MAX}) {
      const auto result = testing_support::run(scoresheet::run, input, chunk);
      if (with_bad) {
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, error);
        EXPECT_EQ(result.out.find("ID"), std::string::npos) << "no table before the class is read";
      } else {
        ASSERT_FALSE(result.error) << *result.error;
        const auto at = result.out.find("ID ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(result.out.substr(at, table.size() + 1), table + "\n") << "chunk " << chunk;
      }
    }
  }
}

namespace {

// scoresheet over a file in memory whose class is read in two halves on two
// threads, whatever its size: the second half looked for `split` bytes
// after the count (0: half way).
testing_support::Run run_shared(std::string_view input, std::uint64_t split, std::size_t chunk = SIZE_MAX) {
  testing_support::SharedMemorySource source(input, chunk);
  return testing_support::run_over(
      [split](console::Input& in, console::Output& out) { scoresheet::run(in, out, {.after = 0, .split = split}); },
      source);
}

// A class of `count` students, one a line, as the generator of the
// benchmarks writes it, and two corrections.
std::string class_of(int count) {
  std::string text = std::to_string(count) + "\n";
  char line[96];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(line, sizeof line, "S%07d Name%d %d.5 %d %d.25 7\n", i, i, i % 100, i % 37, i % 91);
    text += line;
  }
  return text + "2\nS0000003 Math 1\nS0000002 C 2\n";
}

}  // namespace

TEST(ScoresheetShared, ReadsTheClassAsOneThreadWhereverTheHalvesMeet) {
  // The second half is read from where, one record a line, it would start:
  // kept when the first half ends there, let go when not, and the output
  // and the error line are those of one thread either way.
  const std::string good = class_of(9);
  std::vector<std::string> inputs = {good};
  // A record running across the line where the second half would start.
  for (const int at : {3, 5, 6}) {
    std::string split = good;
    std::size_t line = 0;
    for (int n = 0; n <= at; ++n) line = split.find('\n', line) + 1;
    split[split.rfind(' ', split.find('\n', line))] = '\n';
    inputs.push_back(split);
  }
  // A bad record in the second half with a good first half; one in each.
  std::string late = good;
  late.replace(late.find("Name8"), 5, "Name8 x");
  inputs.push_back(late);
  std::string both = late;
  both.replace(both.find("Name2 "), 6, "Name2 y ");
  inputs.push_back(both);
  // The input ending inside the second half, and ending in a record cut short.
  inputs.push_back(good.substr(0, good.find("S0000007")));
  inputs.push_back(good.substr(0, good.find("S0000007") + 12));
  // Blank lines, the whole class on one line, a count of one, a class of two.
  std::string blank = good;
  blank.insert(blank.find("S0000004"), "\n\n");
  inputs.push_back(blank);
  std::string one_line = good;
  std::replace(one_line.begin(), one_line.end(), '\n', ' ');
  inputs.push_back(one_line);
  inputs.push_back("1\nS1 Ann 90 80 70 61\n0\n");
  inputs.push_back("2 S1 Ann 90 80 70 61 S2 Bob 1 2 3 4 0\n");
  for (const std::string& input : inputs) {
    const auto alone = testing_support::run(scoresheet::run, input);
    for (std::uint64_t split = 1; split < input.size(); ++split) {
      for (const std::size_t chunk : {std::size_t{7}, SIZE_MAX}) {
        const auto shared = run_shared(input, split, chunk);
        EXPECT_EQ(shared.out, alone.out) << "split " << split << " chunk " << chunk << " of " << input;
        EXPECT_EQ(shared.error, alone.error) << "split " << split << " chunk " << chunk << " of " << input;
        EXPECT_EQ(shared.left, alone.left) << "split " << split << " chunk " << chunk << " of " << input;
      }
    }
  }
}

TEST(ScoresheetShared, AScoreLongerThanATokenIsRefusedHoweverItsRecordIsRead) {
  // The token reader keeps 256 bytes of a word whole and takes a longer
  // score for no number: read straight from a large buffer, from a file in
  // two halves, or a few bytes at a time, the record is refused alike, and
  // a score of 256 bytes is taken alike.
  for (const std::size_t length : {std::size_t{256}, std::size_t{257}, std::size_t{400}}) {
    std::string input = "4\n";
    for (int i = 1; i <= 4; ++i) {
      const std::string english = i == 2 ? std::string(length, '7') : "5";
      input += "S" + std::to_string(i) + " Ann " + english + " 1 2 3\n";
    }
    input += "0\n" + std::string(300, ' ') + "\n";
    const auto few = testing_support::run(scoresheet::run, input, 7);
    ASSERT_EQ(few.error.has_value(), length > console::Input::kMaxToken) << length;
    if (few.error) {
      EXPECT_NE(few.error->find("English score of student 2"), std::string::npos) << *few.error;
    }
    const auto whole = testing_support::run(scoresheet::run, input);
    EXPECT_EQ(whole.out, few.out) << length;
    EXPECT_EQ(whole.error, few.error) << length;
    EXPECT_EQ(whole.left, few.left) << length;
    for (const std::uint64_t split : {std::uint64_t{1}, std::uint64_t{12}}) {
      const auto shared = run_shared(input, split);
      EXPECT_EQ(shared.out, few.out) << length << " split " << split;
      EXPECT_EQ(shared.error, few.error) << length << " split " << split;
      EXPECT_EQ(shared.left, few.left) << length << " split " << split;
    }
  }
}

TEST(ScoresheetShared, ALargeClassJoinsItsHalvesBlockByBlock) {
  // The second half's blocks taken over without a copy, after the first
  // half's last block, which is not full; the tables (written from the
  // blocks, and in order through them) and the corrections as one thread
  // makes them; with a bad score past the middle, the error of one thread.
  const int count = static_cast<int>(2 * scoresheet::student_list::per_block() + 1234);
  std::string input = class_of(count);
  for (const bool bad : {false, true}) {
    if (bad) input.replace(input.find(" 7\n", input.size() * 3 / 4), 2, " 7x");
    const auto alone = testing_support::run(scoresheet::run, input);
    const auto shared = run_shared(input, 0);
    EXPECT_TRUE(testing_support::same_lines(shared.out, alone.out));
    EXPECT_EQ(shared.error, alone.error);
    EXPECT_EQ(shared.left, alone.left);
    EXPECT_EQ(alone.error.has_value(), bad);
  }
}

TEST(ScoresheetShared, AFileCutShortOrGrownWhileReadEndsAsOneReadingOfIt) {
  // The file changes at each read in turn, before the helper reads its
  // half, while it does, and after: cut short inside the first half, just
  // past the middle, inside a record of the second half, inside its last
  // score, or grown from there to the whole. Whatever the moment, the run
  // writes what one thread reading the file as it stood at some moment
  // writes, and ends as it does: whole, or with its one line.
  std::string text = class_of(12);
  text.erase(text.find("2\nS0000003 Math"));
  text.replace(text.size() - 3, 3, " 75\n0");  // the last score, and no corrections
  const std::size_t middle = text.size() / 2;
  const std::size_t in_a_record = text.find("S0000010") + 11;
  const std::size_t in_the_last_score = text.size() - 3;
  const std::vector<std::pair<std::size_t, std::size_t>> changes = {
      {text.size(), middle - 20},        {text.size(), middle + 3},      {text.size(), in_a_record},
      {text.size(), in_the_last_score},  {text.size(), text.size() - 1}, {middle + 3, text.size()},
      {in_a_record, text.size()},        {in_the_last_score, text.size()},
  };
  const auto run_changing = [&](std::size_t size, std::size_t cue, std::size_t new_size, std::size_t* reads) {
    testing_support::SharedMemorySource source(text, 13);
    source.change_at(size, cue, new_size);
    const auto result = testing_support::run_over(
        [](console::Input& in, console::Output& out) { scoresheet::run(in, out, {.after = 0}); }, source, 16);
    if (reads != nullptr) *reads = source.reads();
    return result;
  };
  const auto fault = testing_support::first_not_read_at_one_moment(
      text, changes, run_changing, [](std::string_view file) { return testing_support::run(scoresheet::run, file); });
  EXPECT_FALSE(fault.has_value()) << *fault;
}
