#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hexdigits/hexdigits.hpp"
#include "run_in_memory.hpp"
#include "threaded_io.hpp"

namespace {

// What printf makes of the pattern, spaced out.
std::string spaced_printf(std::uint32_t value) {
  char plain[16];
  std::snprintf(plain, sizeof plain, "%08X", value);
  std::string spaced;
  for (int i = 0; i < 8; ++i) {
    spaced += plain[i];
    spaced += i == 7 ? '\n' : ' ';
  }
  return spaced;
}

std::string digits(std::uint32_t value) {
  char out[16];
  return {out, hexdigits::format_digits(out, value)};
}

TEST(FormatDigits, MatchesPrintfOnPowersOfTwoTheirNeighboursAndASample) {
  std::vector<std::uint32_t> values = {0, 26, 255, 0xffffffffu, 0xfffffff0u, 0x80000000u, 0x7fffffffu};
  for (int bit = 0; bit < 32; ++bit) {
    const std::uint32_t power = std::uint32_t{1} << bit;
    values.insert(values.end(), {power - 1, power, power + 1, ~power});
  }
  std::mt19937 rng(9);
  for (int i = 0; i < 1000000; ++i) values.push_back(static_cast<std::uint32_t>(rng()));
  for (const std::uint32_t v : values) ASSERT_EQ(digits(v), spaced_printf(v)) << v;
}

const std::string kPrompts =
    "\xc7\xeb\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xb4\xa6\xc0\xed\xca\xfd\xd7\xd6\xb5\xc4\xd7\xe9\xca\xfd: "
    "\xc7\xeb\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xb4\xa6\xc0\xed\xca\xfd\xd7\xd6:\n";

TEST(HexdigitsRun, WritesALinePerNumber) {
  struct Case {
    std::string input;
    std::string lines;  // after the two prompts
    std::uint64_t left;  // where the input is left: just past the last number
  };
  const std::vector<Case> cases = {
      {"1 0", "0 0 0 0 0 0 0 0\n", 3},
      {"2\n26\n255\n", "0 0 0 0 0 0 1 A\n0 0 0 0 0 0 F F\n", 8},
      {"3 -1 -16 -2147483648", "F F F F F F F F\nF F F F F F F 0\n8 0 0 0 0 0 0 0\n", 20},
      {"2 4294967295 +2147483648", "F F F F F F F F\n8 0 0 0 0 0 0 0\n", 24},
      {"1 007 junk after the last group", "0 0 0 0 0 0 0 7\n", 5},
      {"0", "", 1},
      {"0 not read", "", 1},
      {"-5 1 2", "", 2},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk : {std::size_t{2}, SIZE_MAX}) {
      const auto result = testing_support::run(hexdigits::run, c.input, chunk);
      EXPECT_FALSE(result.error) << c.input << ": " << *result.error;
      EXPECT_EQ(result.out, kPrompts + c.lines) << c.input;
      EXPECT_EQ(result.left, c.left) << c.input;
    }
  }
}

TEST(HexdigitsRun, StopsAtBadInputKeepingTheLinesBefore) {
  const std::string number = "expected an integer from -2147483648 to 4294967295, got ";
  struct Case {
    std::string input;
    std::string out;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "", "expected the number of groups, got end of input (line 1)"},
      {"three", "",
       "expected the number of groups, an integer from -2147483648 to 2147483647, got 'three' (line 1)"},
      {"3 1 0x1F 2", "0 0 0 0 0 0 0 1\n", number + "'0x1F' (line 1)"},
      {"2\n12abc 5", "", number + "'12abc' (line 2)"},
      {"1 4294967296", "", number + "'4294967296' (line 1)"},
      {"1 -2147483649", "", number + "'-2147483649' (line 1)"},
      {"5\n1\n2\n", "0 0 0 0 0 0 0 1\n0 0 0 0 0 0 0 2\n",
       "expected 5 numbers, got end of input after 2 (line 3)"},
      // 十 in UTF-8, read from a file: the line says how the input is read.
      {"2\n1 \xe5\x8d\x81", "0 0 0 0 0 0 0 1\n",
       number + "'\xe5\x8d\x81' (line 2), which looks like UTF-8 text: the input is read as GBK "
                "(iconv -f UTF-8 -t GBK converts a UTF-8 file)"},
  };
  for (const Case& c : cases) {
    const auto result = testing_support::run(hexdigits::run, c.input);
    ASSERT_TRUE(result.error) << c.input;
    EXPECT_EQ(*result.error, c.error) << c.input;
    const std::string prompts = c.input.empty() || c.input == "three" ? kPrompts.substr(0, 26) : kPrompts;
    EXPECT_EQ(result.out, prompts + c.out) << c.input;
  }
}

}  // namespace

void run_on_words(console::Input& in, console::Output& out) { hexdigits::run(in, out, hexdigits::Path::words); }
void run_on_ssse3(console::Input& in, console::Output& out) { hexdigits::run(in, out, hexdigits::Path::ssse3); }

// The program on every path this processor can take.
std::vector<std::pair<hexdigits::Path, console::Program>> paths() {
  std::vector<std::pair<hexdigits::Path, console::Program>> available;
  for (const auto& [path, program] : {std::pair{hexdigits::Path::words, &run_on_words},
                                      std::pair{hexdigits::Path::ssse3, &run_on_ssse3}}) {
    if (hexdigits::path_available(path)) available.emplace_back(path, program);
  }
  return available;
}

TEST(HexdigitsRun, LongInputsOfMixedNumbersMatchAPlainReader) {
  // Long enough that the numbers are mostly read straight from the buffer,
  // with every form of number and white space, and a bad token late on.
  std::mt19937 rng(7);
  const std::vector<std::string> spaces = {"\n", " ", "\t", "\r\n", "  \n\n", "\v", "\f"};
  const auto number = [&]() -> std::string {
    switch (rng() % 10) {
      case 0: return std::to_string(static_cast<std::int64_t>(INT32_MIN));
      case 1: return std::to_string(std::uint64_t{UINT32_MAX});
      case 2: return "+" + std::to_string(rng() % 1000);
      case 3: return "000000000000" + std::to_string(rng() % 100000);  // leading zeros: long tokens
      case 4: return "-" + std::to_string(rng() % 2147483648u);
      case 5: return std::to_string(rng() % 10);
      case 6: {
        // One to ten digits, leading zeros and all.
        std::string digits(1 + rng() % 10, '0');
        for (char& c : digits) c = static_cast<char>('0' + rng() % 10);
        const bool negative = rng() % 2 == 0;
        if (std::stoll(digits) > (negative ? 2147483648LL : 4294967295LL)) digits[0] = '0';
        return (negative ? "-" : "") + digits;
      }
      default: return std::to_string(rng());
    }
  };
  for (const bool with_bad : {false, true}) {
    for (int round = 0; round < 20; ++round) {
      const int count = 20000;
      std::string input = std::to_string(count) + "\n";
      std::string expected_lines;
      std::uint64_t line = 2;
      std::uint64_t bad_line = 0;
      const int bad_at = with_bad ? static_cast<int>(rng() % count) : -1;
      for (int i = 0; i < count; ++i) {
        std::string token = number();
        if (i == bad_at) {
          const std::vector<std::string> bad = {"4294967296", "-2147483649", "12a", "0x1F", "-", "99999999999",
                                                "12345678a", "123456789:", "-1234567/89", "9999999999", "--1"};
          token = bad[rng() % bad.size()];
          bad_line = line;
        }
        input += token;
        if (bad_line == 0) {
          const long long value = std::stoll(token);
          expected_lines += spaced_printf(static_cast<std::uint32_t>(value));
        }
        const std::string& gap = spaces[rng() % spaces.size()];
        for (const char c : gap) line += c == '\n' ? 1 : 0;
        input += gap;
      }
      for (const auto& [path, program] : paths()) {
        for (const std::size_t chunk : {std::size_t{997}, SIZE_MAX}) {
          const auto result = testing_support::run(program, input, chunk);
          const std::string prompts = result.out.substr(0, result.out.find('\n') + 1);
          ASSERT_EQ(result.out.substr(prompts.size()), expected_lines)
              << "round " << round << " chunk " << chunk << " path " << static_cast<int>(path);
          if (bad_line == 0) {
            ASSERT_FALSE(result.error) << *result.error;
          } else {
            ASSERT_TRUE(result.error);
            EXPECT_NE(result.error->find("(line " + std::to_string(bad_line) + ")"), std::string::npos)
                << *result.error;
          }
        }
      }
    }
  }
}

// hexdigits over a file in memory whose numbers are shared between two
// threads in pieces of `piece` bytes, however short the input.
testing_support::Run run_shared(std::string_view input, std::size_t piece, hexdigits::Path path,
                                std::size_t chunk = SIZE_MAX) {
  testing_support::SharedMemorySource source(input, chunk);
  return testing_support::run_over(
      [&](console::Input& in, console::Output& out) { hexdigits::run(in, out, path, {.piece = piece, .after = 0}); },
      source);
}

TEST(HexdigitsShared, ReadsAndFailsAsOneThreadWhereverThePiecesAreCut) {
  // Every cut of each input, against the run that shares nothing: the same
  // lines, the same error (the first bad token, with its line), the count
  // obeyed, whatever follows it, and the input left just past the last
  // byte used.
  const std::string long_token(300, '7');
  const std::vector<std::string> inputs = {
      "6\n12 345 6789 -1 4294967295 0\n",                  // cuts next to each token's end
      "4\n1 2\n3 4\n5 6 x\n",                             // the count reached, junk after it
      "4\n1 2\n3\n\n\n4x 5\n",                          // a bad token late, its line counted over the cuts
      "4\n1 zz 2 yy\n",                                     // a bad one in each half: the first one counts
      "9\n1 2 3\n4 5",                                      // the input ends inside the second half
      "9\n1 2 3\n4 5\n",                                   // and with a line end
      "9\n1 2 3\n4 5\n \t",                               // and with white space after it
      "3\n1 " + long_token + " 2\n",                        // a token the token reader cuts short
      "3\n1 +000000000000000000000042 2\n",                  // a number no plain scan takes
      "3\n1 2" + std::string(1, '\0') + "3 4\n",           // a NUL byte inside a token
      "3\n1 \xe5\x8d\x81 2\n",                              // UTF-8 text, which the line says
      "3\n1 \xff\xfe\x80 2\n",                              // bytes that are no text
      "2\r\n\v-2147483648\f\r\n2147483648\r\n",       // every kind of white space
      "3 ",                                                   // nothing after the count
      "0 1 2",                                                // nothing wanted
  };
  for (const std::string& input : inputs) {
    const auto alone = testing_support::run(hexdigits::run, input);
    for (const auto& [path, program] : paths()) {
      for (std::size_t piece = 1; piece <= input.size() + 1; ++piece) {
        const auto shared = run_shared(input, piece, path);
        EXPECT_EQ(shared.out, alone.out) << "piece " << piece << " of " << input;
        EXPECT_EQ(shared.error, alone.error) << "piece " << piece << " of " << input;
        EXPECT_EQ(shared.left, alone.left) << "piece " << piece << " of " << input;
      }
    }
  }
}

TEST(HexdigitsShared, LongInputsReadInPiecesMatchTheOneThreadRun) {
  // Many pieces in flight, the plain scan and the careful reader both at
  // work in them, and a bad token far in.
  std::mt19937 rng(11);
  for (int round = 0; round < 4; ++round) {
    std::string input = "100000\n";
    for (int i = 0; i < 60000; ++i) {
      input += std::to_string(static_cast<std::int64_t>(rng() % 4294967296u) - (round % 2 == 0 ? 0 : 2147483648));
      input += rng() % 7 == 0 ? "\n" : " ";
      if (round >= 2 && i == 50000) input += "+7 0x1F ";
    }
    const auto alone = testing_support::run(hexdigits::run, input);
    for (const auto& [path, program] : paths()) {
      for (const std::size_t piece : {std::size_t{97}, std::size_t{4096}, std::size_t{65536}}) {
        const auto shared = run_shared(input, piece, path, 1000);
        ASSERT_EQ(shared.out, alone.out) << "round " << round << " piece " << piece;
        EXPECT_EQ(shared.error, alone.error) << "round " << round << " piece " << piece;
        EXPECT_EQ(shared.left, alone.left) << "round " << round << " piece " << piece;
      }
    }
  }
}

TEST(HexdigitsShared, AFileCutShortOrGrownWhileReadEndsAsOneReadingOfIt) {
  // The file changes at each read in turn, before the pieces are read,
  // while each is, and after: cut short before the numbers, at a piece's
  // edge, inside a piece, inside a number, or grown from there to the
  // whole. Whatever the moment, the run writes what one thread reading the
  // file as it stood at some moment writes, and ends as it does: with the
  // count, or with its one line, the lines before it kept. The same for
  // the file read by one thread, its blocks read ahead on another.
  std::string text;
  for (int i = 0; i < 200; ++i) text += std::to_string((i * 7919 + 13) % 100003) + (i % 9 == 8 ? "\n" : " ");
  text = "200\n" + text + "\n";
  constexpr std::size_t kBase = 4;  // where the numbers start
  constexpr std::size_t kPiece = 100;
  const std::size_t in_a_number = text.find(' ', 600) - 2;
  const std::vector<std::pair<std::size_t, std::size_t>> changes = {
      {text.size(), 2},                        // inside the count
      {text.size(), kBase + 3 * kPiece},       // at a piece's edge
      {text.size(), kBase + 5 * kPiece + 50},  // inside a piece
      {text.size(), in_a_number},
      {text.size(), text.size() - 1},          // the last line end
      {kBase + 3 * kPiece, text.size()},
      {kBase + 5 * kPiece + 50, text.size()},
      {in_a_number, text.size()},
      {text.size() - 1, text.size()},
  };
  // The path taken changes nothing in what is read when: the best one.
  const hexdigits::Path path = hexdigits::best_path();
  for (const bool shared : {true, false}) {
    const auto run_changing = [&](std::size_t size, std::size_t cue, std::size_t new_size, std::size_t* reads) {
      testing_support::SharedMemorySource source(text, 61, shared, /*ahead=*/!shared);
      source.change_at(size, cue, new_size);
      const auto result = testing_support::run_over(
          [&](console::Input& in, console::Output& out) {
            hexdigits::run(in, out, path, {.piece = kPiece, .after = 0});
          },
          source, 16);
      if (reads != nullptr) *reads = source.reads();
      return result;
    };
    const auto fault = testing_support::first_not_read_at_one_moment(
        text, changes, run_changing, [](std::string_view file) { return testing_support::run(hexdigits::run, file); });
    EXPECT_FALSE(fault.has_value()) << (shared ? "shared, " : "read ahead, ") << *fault;
  }
}
