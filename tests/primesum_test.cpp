/*
 * Checks the prime-sum program against a plain reference. The primality test is compared with
 * known values and with the reference's trial division: over a dense band, around squares of
 * primes and on random odd values. The walk writes lines "n=j+k" into a console::Output, and its
 * text is compared with the reference walk's over small, random and top-of-range spans, on each
 * search path this processor offers and with two buffer sizes. Last, the whole program is run in
 * memory on text input, and its output and error messages are checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/output.hpp"
#include "primesum/primesum.hpp"
#include "reference/primesum_reference.hpp"
#include "run_in_memory.hpp"
#include "same_lines.hpp"

namespace {

using testing_support::same_lines;

// The expected values follow the program's own rule rather than arithmetic: INT32_MIN, negatives,
// 0 and 1 all expect 1 here.
TEST(IsPrime, KnownValues) {
  struct Case {
    std::int32_t x;
    int expected;
  };
  const std::vector<Case> cases = {
      {INT32_MIN, 1}, {-7, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 1},
      {7, 1}, {9, 0}, {11, 1}, {25, 0}, {49, 0}, {1681, 0}, {2147483647, 1},
      {2147395600, 0},  // 46340 squared
      {2147302921, 0},  // 46337 squared, the largest square of a prime below 2^31
      {25326001, 0},    // strong pseudoprime to bases 2, 3 and 5
  };
  for (const Case& c : cases) {
    EXPECT_EQ(primesum::is_prime(c.x), c.expected) << c.x;
  }
}

// About two million values are checked, so ASSERT stops at the first mismatch instead of reporting
// thousands.
TEST(IsPrime, MatchesTrialDivisionFromMinus1000To2000000) {
  for (std::int32_t x = -1000; x <= 2000000; ++x) {
    ASSERT_EQ(primesum::is_prime(x), reference::is_prime(x)) << x;
  }
}

TEST(IsPrime, MatchesTrialDivisionAroundSquaresOfPrimes) {
  // Squares are taken in int64 so they cannot overflow. p runs one past the last prime whose
  // square fits in int32, and any value above INT32_MAX is skipped.
  for (std::int64_t p = 2; p <= 46341; ++p) {
    if (reference::is_prime(static_cast<std::int32_t>(p)) == 0) continue;
    for (const std::int64_t x : {p * p - 2, p * p - 1, p * p, p * p + 1, p * p + 2, p * (p + 2)}) {
      if (x > INT32_MAX) continue;
      const auto v = static_cast<std::int32_t>(x);
      ASSERT_EQ(primesum::is_prime(v), reference::is_prime(v)) << v;
    }
  }
}

TEST(IsPrime, MatchesTrialDivisionOnARandomSample) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<std::int32_t> any(0, INT32_MAX);
  for (int i = 0; i < 100000; ++i) {
    // any(rng) is at most INT32_MAX, which is odd, so setting the low bit keeps the value in
    // range.
    const std::int32_t x = any(rng) | 1;  // odd: the interesting ones
    ASSERT_EQ(primesum::is_prime(x), reference::is_prime(x)) << x;
  }
  // Strong pseudoprimes to some of the bases, all composite.
  const std::int32_t pseudoprimes[] = {2047, 1373653, 25326001, 4759123,
                                       1194649, 12327121, 3057601, 104653};
  for (const std::int32_t x : pseudoprimes) {
    EXPECT_EQ(primesum::is_prime(x), reference::is_prime(x)) << x;
  }
}

// Builds the expected text in the program's own format, one line per call of the reference's
// callback, in the order of the calls.
std::string reference_walk(std::int64_t first, std::int64_t last) {
  std::string out;
  reference::walk(first, last, [&](std::int64_t n, std::int64_t j, std::int64_t k) {
    out += std::to_string(n) + "=" + std::to_string(j) + "+" + std::to_string(k) + "\n";
  });
  return out;
}

// The walk's output. A buffer of 256 bytes holds fewer lines than a group,
// so each line is checked for room; the program's own block takes whole groups.
std::string fast_walk(std::int64_t first, std::int64_t last, primesum::Path path = primesum::best_path(),
                      std::size_t capacity = 256) {
  console::StringSink sink;
  console::Output out(sink, capacity);
  primesum::walk(first, last, out, path);
  out.flush();
  return sink.text;
}

// Every way this processor can run the search.
std::vector<primesum::Path> paths() {
  std::vector<primesum::Path> available;
  for (const auto path : {primesum::Path::plain, primesum::Path::avx2, primesum::Path::avx512}) {
    if (primesum::path_available(path)) available.push_back(path);
  }
  return available;
}

// Bounds start below zero and include spans where last is before first. reference::adjust sets the
// pair once, and both walks get the same adjusted bounds.
TEST(Walk, MatchesTheReferenceOnEverySmallRange) {
  for (std::int64_t first = -15; first <= 70; ++first) {
    for (std::int64_t last = first - 3; last <= 80; ++last) {
      std::int64_t a = first;
      std::int64_t b = last;
      reference::adjust(a, b);
      ASSERT_EQ(fast_walk(a, b), reference_walk(a, b)) << first << " " << last;
    }
  }
}

TEST(Walk, MatchesTheReferenceAcrossSieveWindowsOnEveryPath) {
  const std::string expected = reference_walk(4, 600000);
  for (const auto path : paths()) {
    for (const std::size_t capacity : {std::size_t{256}, primesum::kOutputBlock}) {
      EXPECT_TRUE(same_lines(fast_walk(4, 600000, path, capacity), expected))
          << "path " << static_cast<int>(path) << ", buffer " << capacity;
    }
  }
  // Odd walks cost the plain search a pass over every addend for each number
  // that does not split, so they are compared on a shorter range.
  EXPECT_EQ(fast_walk(-3, 4001), reference_walk(-3, 4001));
}

TEST(Walk, MatchesTheReferenceOnRandomRanges) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::int64_t> start(-50, 2000000);
  std::uniform_int_distribution<std::int64_t> width(0, 1000);
  // There are 300 spans of up to 1000 numbers, each starting at most at 2000000. The expected text
  // is built once per span and reused for every path and buffer size.
  for (int i = 0; i < 300; ++i) {
    std::int64_t a = start(rng);
    std::int64_t b = a + width(rng);
    reference::adjust(a, b);
    const std::string expected = reference_walk(a, b);
    for (const auto path : paths()) {
      for (const std::size_t capacity : {std::size_t{256}, primesum::kOutputBlock}) {
        ASSERT_TRUE(same_lines(fast_walk(a, b, path, capacity), expected))
            << a << " " << b << " path " << static_cast<int>(path) << ", buffer " << capacity;
      }
    }
  }
}

TEST(Walk, MatchesTheReferenceAtTheTopOfTheRange) {
  for (const auto path : paths()) {
    for (const std::size_t capacity : {std::size_t{256}, primesum::kOutputBlock}) {
      EXPECT_TRUE(same_lines(fast_walk(2147483646 - 400, 2147483646, path, capacity),
                             reference_walk(2147483646 - 400, 2147483646)));
    }
  }
  // Every number in this span is negative, so nothing may be written.
  EXPECT_EQ(fast_walk(-2147483647, -2147483600), "");
  // An odd walk that high: n = 2 + (n - 2) exactly where n - 2 is prime.
  console::StringSink sink;
  console::Output out(sink, 256);
  primesum::walk(2147483647 - 80, 2147483646, out);
  out.flush();
  std::string expected;
  // The start, 2147483567, is odd and the step is 2, so only odd n are expected, each with 2 as
  // its first addend.
  for (std::int64_t n = 2147483647 - 80; n <= 2147483646; n += 2) {
    if (reference::is_prime(static_cast<std::int32_t>(n - 2))) {
      expected += std::to_string(n) + "=2+" + std::to_string(n - 2) + "\n";
    }
  }
  EXPECT_EQ(sink.text, expected);
}

TEST(PrimesumRun, ReadsPairsAndWritesEachRangeWithAnEmptyLine) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // A pair writes its lines and then an empty line. "10 4 4 0 5 5 1 2" gives four empty lines,
  // since none of (10,4), (4,0), (5,5) or (1,2) yields a line. In "4 6 0 7 8 10" and "0 junk 4 6",
  // a 0 in first place ends the input without an error, and nothing after it is read.
  const std::vector<Case> cases = {
      {"", ""},
      {"4 10\n", "4=2+2\n6=3+3\n8=3+5\n10=3+7\n\n"},
      {"3 9", "4=2+2\n6=3+3\n8=3+5\n\n"},
      {"9 10\n4 4\n", "10=3+7\n\n4=2+2\n\n"},
      {"10 4 4 0 5 5 1 2", "\n\n\n\n"},
      {"-6 8", "4=2+2\n6=3+3\n8=3+5\n\n"},
      {"-3 9", "3=2+1\n5=2+3\n7=2+5\n\n"},
      {"-3 12", "3=2+1\n5=2+3\n7=2+5\n9=2+7\n\n"},
      {"4\n\n10\n12 12", "4=2+2\n6=3+3\n8=3+5\n10=3+7\n\n12=5+7\n\n"},
      {"+004 -0", "\n"},
      {"4 6 0 7 8 10", "4=2+2\n6=3+3\n\n"},
      {"4 6 0", "4=2+2\n6=3+3\n\n"},
      {"0 junk 4 6", ""},
      {"2147483647 2147483647", "\n"},
      {"2147483640 2147483647", reference_walk(2147483640, 2147483646) + "\n"},
      {"-2147483648 -2147483000", "\n"},
  };
  for (const Case& c : cases) {
    // Every case runs with chunk sizes 1 and SIZE_MAX and must give the same output both times.
    for (const std::size_t chunk : {std::size_t{1}, SIZE_MAX}) {
      const auto result = testing_support::run(primesum::run, c.input, chunk);
      EXPECT_EQ(result.out, c.expected) << c.input;
      EXPECT_FALSE(result.error) << c.input << ": " << *result.error;
    }
  }
}

TEST(PrimesumRun, StopsAtBadInputKeepingWhatWasWritten) {
  struct Case {
    std::string input;
    std::string expected_out;
    std::string expected_error;
  };
  const std::string range = "expected an integer from -2147483648 to 2147483647, got ";
  // Each bad token is quoted as read. The last case's 5000-digit token is cut to its first 40
  // digits followed by "...". Lines written for earlier pairs are kept, as the second and third
  // cases show.
  const std::vector<Case> cases = {
      {"4 x", "", range + "'x' (line 1)"},
      {"4 6\nabc 8", "4=2+2\n6=3+3\n\n", range + "'abc' (line 2)"},
      {"4 6\n8", "4=2+2\n6=3+3\n\n",
       "expected the second number of the pair, got end of input (line 2)"},
      {"2147483648 5", "", range + "'2147483648' (line 1)"},
      {"4 -2147483649", "", range + "'-2147483649' (line 1)"},
      {"4 1e3", "", range + "'1e3' (line 1)"},
      {"0x10 4", "", range + "'0x10' (line 1)"},
      {"4 6,", "", range + "'6,' (line 1)"},
      {"- 4", "", range + "'-' (line 1)"},
      {"4\n\n" + std::string(5000, '9'), "", range + "'" + std::string(40, '9') + "...' (line 3)"},
  };
  for (const Case& c : cases) {
    // A chunk size of 3 splits most tokens across pieces, and the error must still name the whole
    // token and its line.
    const auto result = testing_support::run(primesum::run, c.input, 3);
    EXPECT_EQ(result.out, c.expected_out) << c.input;
    ASSERT_TRUE(result.error) << c.input;
    EXPECT_EQ(*result.error, c.expected_error) << c.input;
  }
}

}  // namespace
