#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "console/arguments.hpp"
#include "console/failure.hpp"
#include "console/input.hpp"
#include "console/output.hpp"
#include "console/parse.hpp"
#include "console/program.hpp"
#include "console/quote.hpp"
#include "console/scan.hpp"
#include "console/screen.hpp"
#include "console/text.hpp"
#include "threaded_io.hpp"

namespace {

struct Word {
  std::string text;
  std::uint64_t line;
  bool truncated = false;
};

std::vector<Word> tokens_of(std::string_view input, std::size_t chunk, std::size_t capacity) {
  console::MemorySource source(input, chunk);
  console::Input in(source, nullptr, capacity);
  std::vector<Word> words;
  while (const auto token = in.token()) {
    words.push_back({std::string(token->text), token->line, token->truncated});
  }
  return words;
}

TEST(Tokens, SplitOnCWhiteSpaceWithLineNumbersWhateverTheBlockSize) {
  struct Case {
    std::string input;
    std::vector<std::pair<std::string, std::uint64_t>> expected;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" \t\n\v\f\r ", {}},
      {"4 10", {{"4", 1}, {"10", 1}}},
      {"4\n10\n", {{"4", 1}, {"10", 2}}},
      {"\n\n  -3\t\t+12\r\n", {{"-3", 3}, {"+12", 3}}},
      {"a\vb\fc", {{"a", 1}, {"b", 1}, {"c", 1}}},
      {std::string("x\0y z", 5), {{std::string("x\0y", 3), 1}, {"z", 1}}},
      {"\xd5\xc5\xc8\xfd 7", {{"\xd5\xc5\xc8\xfd", 1}, {"7", 1}}},
      {"last-without-newline", {{"last-without-newline", 1}}},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, SIZE_MAX}) {
      for (const std::size_t capacity : {std::size_t{1}, std::size_t{4}, std::size_t{65536}}) {
        const auto words = tokens_of(c.input, chunk, capacity);
        ASSERT_EQ(words.size(), c.expected.size()) << c.input << " chunk " << chunk;
        for (std::size_t i = 0; i < words.size(); ++i) {
          EXPECT_EQ(words[i].text, c.expected[i].first) << c.input << " chunk " << chunk;
          EXPECT_EQ(words[i].line, c.expected[i].second) << c.input << " chunk " << chunk;
          EXPECT_FALSE(words[i].truncated);
        }
      }
    }
  }
}

TEST(Tokens, EndOnlyAtWhiteSpaceWhateverTheBytesAroundAndWhereverItLies) {
  // Every byte value, at every place in a word, between runs of the bytes
  // the eight-at-a-time scan must see through: control bytes and NULs (a
  // sparse file), the bytes just past white space, and high bytes.
  for (const char filler : {'\0', '\x08', '\x0e', '\x1f', '!', '\x80', '\x89', '\xa0', '\xff'}) {
    for (int value = 0; value < 256; ++value) {
      const char byte = static_cast<char>(value);
      for (std::size_t before = 0; before < 19; ++before) {
        const std::string input = std::string(before, filler) + byte + std::string(21, filler);
        std::vector<std::string> expected;
        if (console::is_space(static_cast<unsigned char>(byte))) {
          if (before > 0) expected.emplace_back(before, filler);
          expected.emplace_back(21, filler);
        } else {
          expected.push_back(input);
        }
        const auto words = tokens_of(input, SIZE_MAX, 65536);
        ASSERT_EQ(words.size(), expected.size()) << "byte " << value << " after " << before << " fillers " << int(filler);
        for (std::size_t i = 0; i < words.size(); ++i) {
          EXPECT_EQ(words[i].text, expected[i]) << "byte " << value << " after " << before << " fillers " << int(filler);
        }
      }
    }
  }
}

TEST(Tokens, AnOverlongTokenIsCutAndSkippedWithoutStoringIt) {
  const std::string digits(100000, '7');
  for (const std::size_t chunk : {std::size_t{7}, std::size_t{4096}, SIZE_MAX}) {
    const auto words = tokens_of("1 " + digits + "\n2", chunk, 1024);
    ASSERT_EQ(words.size(), 3u) << chunk;
    EXPECT_EQ(words[0].text, "1");
    EXPECT_TRUE(words[1].truncated);
    EXPECT_EQ(words[1].text, std::string(console::Input::kMaxToken, '7'));
    EXPECT_EQ(words[2].text, "2");
    EXPECT_EQ(words[2].line, 2u);
    EXPECT_FALSE(words[2].truncated);
  }
  // Exactly the longest kept length is still whole.
  const std::string longest(console::Input::kMaxToken, '9');
  const auto words = tokens_of(longest, 5, 16);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_FALSE(words[0].truncated);
  EXPECT_EQ(words[0].text, longest);
}

TEST(Blocks, HandOutEveryByteOnceAndThenNothing) {
  const std::string input = "ab\ncd\0ef";
  console::MemorySource source(input, 3);
  console::Input in(source, nullptr, 2);
  std::string seen;
  for (auto bytes = in.block(); !bytes.empty(); bytes = in.block()) {
    EXPECT_LE(bytes.size(), 2u);
    seen.append(bytes.data(), bytes.size());
  }
  EXPECT_EQ(seen, input);
  EXPECT_TRUE(in.block().empty());
}

// A source that notes how much output had reached the sink at each read.
class WatchingSource : public console::Source {
 public:
  WatchingSource(std::string_view text, const console::StringSink& sink) : text_(text), sink_(sink) {}
  std::size_t read(char* buffer, std::size_t size) override {
    seen_at_read.push_back(sink_.text);
    const std::size_t n = std::min({size, std::size_t{2}, text_.size()});
    std::memcpy(buffer, text_.data(), n);
    text_.remove_prefix(n);
    return n;
  }
  std::vector<std::string> seen_at_read;

 private:
  std::string_view text_;
  const console::StringSink& sink_;
};

TEST(Blocks, OutputIsFlushedBeforeEveryRead) {
  console::StringSink sink;
  console::Output out(sink);
  WatchingSource source("1 2", sink);
  console::Input in(source, &out);
  out.put("prompt: ");
  ASSERT_TRUE(in.token());  // "1", then the read that finds the blank
  out.put("one\n");
  ASSERT_TRUE(in.token());
  ASSERT_FALSE(in.token());
  ASSERT_GE(source.seen_at_read.size(), 2u);
  EXPECT_EQ(source.seen_at_read.front(), "prompt: ");
  EXPECT_EQ(source.seen_at_read.back(), "prompt: one\n");
}

TEST(Output, KeepsEveryByteInOrderAcrossBufferBoundaries) {
  console::StringSink sink;
  std::string expected;
  {
    console::Output out(sink, 64);
    for (int i = 0; i < 500; ++i) {
      const std::string piece(static_cast<std::size_t>(i % 150), static_cast<char>('a' + i % 26));
      out.put(piece);
      out.put('\n');
      char* p = out.reserve(8);
      std::memcpy(p, "12345678", 8);
      out.commit(p + 8);
      expected += piece + "\n12345678";
    }
    out.flush();
  }
  EXPECT_EQ(sink.text, expected);
}

// Where the console layer checks how it is used, a call that hands the
// output block on while a reservation into it is open stops the run at
// once: the caller's pointer would be left pointing at bytes already sent,
// or into a block the writer thread owns.
TEST(OutputDeathTest, AHandOverWhileAReservationIsOpenStopsTheRun) {
  if (!CONSOLETOOLS_CHECKS) GTEST_SKIP() << "a build without the console layer's checks";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<std::pair<const char*, std::function<void(console::Output&)>>> misuses = {
      {"a flush", [](console::Output& out) { out.flush(); }},
      {"a put", [](console::Output& out) { out.put("more"); }},
      {"a read that may wait",
       [](console::Output& out) {
         console::MemorySource source("1 2", 1);  // every read may wait
         console::Input in(source, &out);
         (void)in.token();
       }},
  };
  for (const auto& [what, misuse] : misuses) {
    EXPECT_DEATH(
        {
          console::StringSink sink;
          console::Output out(sink);
          out.put("prompt: ");
          char* const p = out.reserve(8);
          misuse(out);
          out.commit(p);
        },
        "reservation")
        << what;
  }
  EXPECT_DEATH(
      {
        console::StringSink sink;
        console::Output out(sink, 64);
        out.commit(out.reserve(8) + 65);
      },
      "past the reserved block");
  // A row longer than the block would be formatted past its end.
  EXPECT_DEATH(
      {
        console::StringSink sink;
        console::Output out(sink, 4096);
        out.commit(out.reserve(4097));
      },
      "more than the output block holds");
}

class FailingSink : public console::Sink {
 public:
  void write(const char*, std::size_t) override { throw console::WriteError("No space left on device"); }
};

TEST(Output, AFailedWriteIsReportedWithItsReason) {
  FailingSink sink;
  console::Output out(sink, 64);
  out.put("x");
  try {
    out.flush();
    FAIL() << "the failed write went unnoticed";
  } catch (const console::WriteError& error) {
    EXPECT_FALSE(error.reader_gone());
    EXPECT_STREQ(error.what(), "No space left on device");
  }
}

// Keeps each write's size as well as the bytes.
class CountingSink : public console::StringSink {
 public:
  void write(const char* data, std::size_t size) override {
    sizes.push_back(size);
    StringSink::write(data, size);
  }
  std::vector<std::size_t> sizes;
};

TEST(Run, WritesTheProgramsOutputInTheBlocksItIsGiven) {
  // 10,000 bytes in pieces of 10: a program's output goes out in writes of
  // the block asked for, the last one shorter, whatever the default is.
  const auto program = [](console::Input&, console::Output& out) {
    for (int i = 0; i < 1000; ++i) out.put("0123456789");
  };
  for (const std::size_t block : {std::size_t{64}, std::size_t{1000}, std::size_t{4096}}) {
    console::MemorySource source("");
    CountingSink sink;
    ASSERT_EQ(console::run("test", source, sink, program, {.output = block}), 0) << block;
    std::string expected;
    for (int i = 0; i < 1000; ++i) expected += "0123456789";
    EXPECT_EQ(sink.text, expected) << block;
    ASSERT_FALSE(sink.sizes.empty()) << block;
    for (std::size_t k = 0; k + 1 < sink.sizes.size(); ++k) EXPECT_EQ(sink.sizes[k], block) << block << ", write " << k;
    EXPECT_LE(sink.sizes.back(), block) << block;
  }
}

// Throws what it is given at every write: the last flush of a run that
// already failed meets it.
template <class Thrown>
class ThrowingSink : public console::Sink {
 public:
  explicit ThrowingSink(Thrown thrown) : thrown_(std::move(thrown)) {}
  void write(const char*, std::size_t) override { throw thrown_; }

 private:
  Thrown thrown_;
};

TEST(Run, AFailureWhileWritingOutWhatCameBeforeAFailureIsTheOneLineReported) {
  // Bad input, then the output written before it cannot be written: one
  // line, status 1, whatever the writing threw; never an exception out of
  // run (which would end the process).
  const auto program = [](console::Input& in, console::Output& out) {
    out.put("written before");
    console::bad_token("expected a number", *in.token());
  };
  struct Case {
    std::function<int(console::Source&)> run;
    std::string line;
  };
  const std::vector<Case> cases = {
      {[&](console::Source& source) {
         ThrowingSink sink(std::bad_alloc{});
         return console::run("test", source, sink, program);
       },
       "test: out of memory\n"},
      {[&](console::Source& source) {
         ThrowingSink sink(console::WriteError("No space left on device"));
         return console::run("test", source, sink, program);
       },
       "test: write error: No space left on device\n"},
      {[&](console::Source& source) {
         ThrowingSink sink(console::Failure("the terminal went away"));
         return console::run("test", source, sink, program);
       },
       "test: the terminal went away\n"},
  };
  for (const Case& c : cases) {
    console::MemorySource source("x");
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.run(source), 1) << c.line;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
}

// What an error line adds for a token read from a file that is UTF-8 text.
const std::string kUtf8Clause =
    ", which looks like UTF-8 text: the input is read as GBK (iconv -f UTF-8 -t GBK converts a UTF-8 file)";

TEST(Messages, NameTheExpectationTheTokenAndTheLine) {
  struct Case {
    std::string text;
    bool truncated;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"abc", false, "expected a number, got 'abc' (line 3)"},
      {std::string("a\0\x1b\x7f", 4), false, "expected a number, got 'a\\x00\\x1B\\x7F' (line 3)"},
      {"\xd5\xc5", false, "expected a number, got '\xd5\xc5' (line 3)"},
      {std::string(50, '1'), false, "expected a number, got '" + std::string(40, '1') + "...' (line 3)"},
      {"12", true, "expected a number, got '12...' (line 3)"},
      // UTF-8 text (十, 张三) says how the input is read; GBK text that is
      // also UTF-8 (十 in GBK, ʮ in UTF-8) and UTF-8 that reads as well as
      // GBK (é, a Chinese character in GBK) do not.
      {"\xe5\x8d\x81", false, "expected a number, got '\xe5\x8d\x81' (line 3)" + kUtf8Clause},
      {"1\xe5\xbc\xa0\xe4\xb8\x89", true,
       "expected a number, got '1\xe5\xbc\xa0\xe4\xb8\x89...' (line 3)" + kUtf8Clause},
      {"\xca\xae", false, "expected a number, got '\xca\xae' (line 3)"},
      {"\xc3\xa9", false, "expected a number, got '\xc3\xa9' (line 3)"},
  };
  for (const Case& c : cases) {
    console::Token token{c.text, c.truncated, 3};
    try {
      console::bad_token("expected a number", token);
      FAIL() << "no failure";
    } catch (const console::Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), c.expected) << c.text;
    }
  }
  console::MemorySource source("1\n2\n");
  console::Input in(source);
  while (in.token()) {
  }
  try {
    console::bad_end("expected the second number", in);
    FAIL() << "no failure";
  } catch (const console::Failure& failure) {
    EXPECT_STREQ(failure.what(), "expected the second number, got end of input (line 2)");
  }
}

// A source typed at a terminal, in memory: each of `reads` is what one
// read brings (a line sent with Enter, or what the end-of-input key sends
// in the middle of one).
class TypedReads : public console::Source {
 public:
  explicit TypedReads(std::vector<std::string> reads) : reads_(std::move(reads)) {}
  std::size_t read(char* buffer, std::size_t size) override {
    if (next_ == reads_.size()) return 0;
    const std::string& piece = reads_[next_++];
    const std::size_t n = std::min(size, piece.size());
    std::memcpy(buffer, piece.data(), n);
    return n;
  }
  bool typed() const override { return typed_; }
  bool typed_ = true;

 private:
  std::vector<std::string> reads_;
  std::size_t next_ = 0;
};

// Reads integers with read_value until the end, writing each on a line;
// notices come with what the output held when they were said.
struct Refusals {
  std::string out;
  std::string err;
  int status;
};

Refusals read_integers(TypedReads& source) {
  static std::string err;
  static const console::StringSink* screen = nullptr;
  err.clear();
  console::StringSink sink;
  screen = &sink;
  const auto previous = console::set_error_lines([](std::string_view line) {
    ((err += "[after '") += screen->text) += "'] ";
    (err += line) += '\n';
  });
  const int status = console::run("test", source, sink, [](console::Input& in, console::Output& out) {
    while (const auto value = console::read_value(
               in, [](const console::Token& token) { return console::parse_int32(token.text); },
               [](const console::Token& token) { return console::got("expected an integer", token); })) {
      out.put(std::to_string(*value) + "\n");
    }
  });
  console::set_error_lines(previous);
  return {sink.text, err, status};
}

TEST(Refusal, TypedTheValueIsReadAgainFromTheNextLineAndElsewhereTheRunEnds) {
  struct Case {
    std::vector<std::string> reads;
    std::string out;
    std::string err;  // typed
  };
  const std::string again = "; type again from that value on\n";
  for (const Case& c : std::vector<Case>{
           // The rest of the line goes, whatever comes in the same read after it.
           {{"1 x 2\n", "3\n"}, "1\n3\n", "[after '1\n'] test: expected an integer, got 'x' (line 1)" + again},
           {{"1 x 2\n3\n"}, "1\n3\n", "[after '1\n'] test: expected an integer, got 'x' (line 1)" + again},
           // Two mistakes on one line, each typed again.
           {{"1 x\n", "y 2\n", "3\n"}, "1\n3\n",
            "[after '1\n'] test: expected an integer, got 'x' (line 1)" + again +
                "[after '1\n'] test: expected an integer, got 'y' (line 2)" + again},
           // Sent by the end-of-input key in the middle of a line: nothing
           // typed after it goes.
           {{"1 x ", "2\n"}, "1\n2\n", "[after '1\n'] test: expected an integer, got 'x' (line 1)" + again},
           // The end of the input after a mistake: the values end there.
           {{"1 x 2\n"}, "1\n", "[after '1\n'] test: expected an integer, got 'x' (line 1)" + again}}) {
    TypedReads typed(c.reads);
    const Refusals at_terminal = read_integers(typed);
    EXPECT_EQ(at_terminal.status, 0) << c.reads.front();
    EXPECT_EQ(at_terminal.out, c.out) << c.reads.front();
    EXPECT_EQ(at_terminal.err, c.err) << c.reads.front();
    // The same bytes from a file: the first mistake ends the run, as bad_token would.
    TypedReads file(c.reads);
    file.typed_ = false;
    const Refusals from_file = read_integers(file);
    EXPECT_EQ(from_file.status, 1);
    EXPECT_EQ(from_file.out, "1\n");
    EXPECT_EQ(from_file.err, "[after '1\n'] test: expected an integer, got 'x' (line 1)\n");
  }
}

TEST(Screen, TheCursorIsInsideALineWhereTheLastByteShownLeftIt) {
  // What was shown last decides, written or typed and echoed: a prompt
  // leaves the cursor inside its line, a typed line at the start of the
  // next; the end-of-input key, after some of a line or at its start,
  // leaves it where it was.
  console::Screen::shown("\n");
  auto written = std::make_unique<console::StringSink>();
  console::StringSink& screen = *written;
  console::ScreenSink out(std::move(written));
  console::EchoedSource in(std::make_unique<TypedReads>(std::vector<std::string>{"ten\n", "7"}));
  char buffer[16];
  EXPECT_FALSE(console::Screen::mid_line());
  out.write("count: ", 7);
  EXPECT_TRUE(console::Screen::mid_line());
  EXPECT_EQ(in.read(buffer, sizeof buffer), 4u);
  EXPECT_FALSE(console::Screen::mid_line());
  out.write_console("numbers: ");
  EXPECT_TRUE(console::Screen::mid_line());
  out.write("", 0);
  EXPECT_TRUE(console::Screen::mid_line());
  out.write("\n", 1);
  EXPECT_FALSE(console::Screen::mid_line());
  EXPECT_EQ(in.read(buffer, sizeof buffer), 1u);  // "7", then the end-of-input key
  EXPECT_TRUE(console::Screen::mid_line());
  EXPECT_EQ(in.read(buffer, sizeof buffer), 0u);  // the key again, at once
  EXPECT_TRUE(console::Screen::mid_line());
  EXPECT_TRUE(in.typed());
  EXPECT_EQ(screen.text, "count: numbers: \n");
  console::Screen::shown("\n");
}

TEST(ParseInteger, AcceptsOnlyWholeDecimalTokensInRange) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> expected;
  };
  const std::vector<Case> cases = {
      {"0", 0},
      {"+0", 0},
      {"-0", 0},
      {"007", 7},
      {"-0012", -12},
      {"+2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {"1x", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"1.0", std::nullopt},
      {" 1", std::nullopt},
      {"\xef\xbc\x91", std::nullopt},
      {"nan", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::parse_int32(c.text), c.expected) << c.text;
  }
  // Eight digits at a time: every byte of a group is checked, whatever its
  // neighbours.
  for (const char* text : {"1234567:", ":2345678", "1234/678", "12345678\xb0", "\xb9" "2345678", "123456789012345/"}) {
    EXPECT_EQ(console::parse_integer(text, INT64_MIN, INT64_MAX), std::nullopt) << text;
  }
  EXPECT_EQ(console::parse_integer("12345678", INT64_MIN, INT64_MAX), 12345678);
  EXPECT_EQ(console::parse_integer("-1234567890123456789", INT64_MIN, INT64_MAX), -1234567890123456789);
  EXPECT_EQ(console::parse_integer("00000000000000000000099999999", INT64_MIN, INT64_MAX), 99999999);
  EXPECT_EQ(console::parse_integer("9223372036854775807", INT64_MIN, INT64_MAX), INT64_MAX);
  EXPECT_EQ(console::parse_integer("4294967295", INT32_MIN, UINT32_MAX), 4294967295);
  EXPECT_EQ(console::parse_integer("4294967296", INT32_MIN, UINT32_MAX), std::nullopt);
  EXPECT_EQ(console::parse_integer("-9223372036854775808", INT64_MIN, INT64_MAX), INT64_MIN);
}

// What strtof makes of the whole text, or nothing when it stops early.
std::optional<float> strtof_whole(const std::string& text) {
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || std::isspace(static_cast<unsigned char>(text[0]))) {
    return std::nullopt;
  }
  return value;
}

std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

void expect_as_strtof(const std::string& text) {
  const auto expected = strtof_whole(text);
  const auto actual = console::parse_float(text);
  ASSERT_EQ(actual.has_value(), expected.has_value()) << text;
  if (!expected) return;
  if (std::isnan(*expected)) {
    EXPECT_TRUE(std::isnan(*actual)) << text;
    EXPECT_EQ(std::signbit(*actual), std::signbit(*expected)) << text;
  } else {
    EXPECT_EQ(bits(*actual), bits(*expected)) << text;
  }
}

TEST(ParseFloat, AgreesWithStrtofOnTheWholeToken) {
  for (const char* text :
       {"0", "-0", "+0", "90", "80.5", "-5", "+1.5", "1.", ".5", "0.1", "1e3", "1E-3", "1e+2",
        "1e39", "-1e39", "1e-50", "1e-40", "3.4028235e38", "3.4028236e38", "0x1p3", "0X1.8P-1",
        "0x", "inf", "-inf", "+inf", "INF", "infinity", "Infinity", "nan", "-nan", "+nan", "NAN",
        "nan(123)", "nan()", "nan(", "infin", "", "+", "-", ".", "e5", "5e", "5e+", "1,5", "1.5.",
        "0.30000001192092896", "16777217", "1.00000005960464477539062500000000000000000000001",
        "abc", "1 ", "\xa3\xb1"}) {
    expect_as_strtof(text);
  }
  // Random decimal texts around the single-precision rounding boundaries.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> digits(1, 12);
  std::uniform_int_distribution<int> exponent(-45, 40);
  for (int i = 0; i < 200000; ++i) {
    std::string text = (rng() & 1) ? "-" : "";
    const int n = digits(rng);
    const int point = (rng() & 1) ? static_cast<int>(rng() % static_cast<unsigned>(n)) : -1;
    for (int d = 0; d < n; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + rng() % 10);
    }
    if (rng() % 3 == 0) {
      text += 'e';
      text += std::to_string(exponent(rng));
    }
    expect_as_strtof(text);
  }
}

// FieldScanner must find the fields a byte-by-byte split finds, up to where
// it stops: only fields that end before its limit + 64, none from a block
// holding a NUL on, and never one that is not a whole field.
TEST(FieldScanner, FindsTheFieldsAByteByByteSplitFinds) {
  std::mt19937 rng(13);
  const std::string pieces[] = {" ", "\t", "\n", "\v", "\f", "\r", "  \n ", "a", "bc", "12.5", "\xb0\xa1",
                                "0123456789abcdefghij", std::string(70, 'x'), "\x08", "\x0e", "\x1f", "!"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(rng() % 80);
    for (int i = 0; i < count; ++i) text += pieces[rng() % std::size(pieces)];
    if (round % 10 == 0 && !text.empty()) text[rng() % text.size()] = '\0';
    text += std::string(128, ' ');  // the readable bytes past the limit
    const std::size_t limit = text.size() - 128 - (rng() % 64);
    // The fields by a plain split, with where each ends.
    std::vector<std::pair<std::size_t, std::size_t>> expected;  // start, length
    for (std::size_t i = 0; i < text.size();) {
      if (console::is_space(static_cast<unsigned char>(text[i]))) {
        ++i;
        continue;
      }
      const std::size_t start = i;
      while (i < text.size() && !console::is_space(static_cast<unsigned char>(text[i]))) ++i;
      expected.emplace_back(start, i - start);
    }
    console::FieldScanner scanner(text.data(), text.data() + limit);
    std::size_t found = 0;
    const char* start;
    std::size_t length;
    while (scanner.next(start, length)) {
      ASSERT_LT(found, expected.size()) << round;
      EXPECT_EQ(static_cast<std::size_t>(start - text.data()), expected[found].first) << round;
      EXPECT_EQ(length, expected[found].second) << round;
      ++found;
    }
    // It stops only where it must: at the next field that ends past the
    // block before the limit, or in a block with a NUL.
    const std::size_t nul = text.find('\0');
    const std::size_t blocks_end = (limit + 63) / 64 * 64;  // the end of the last block it looks at
    const std::size_t stop = std::min(nul == std::string::npos ? blocks_end : nul / 64 * 64, blocks_end);
    if (found < expected.size()) {
      EXPECT_GE(expected[found].first + expected[found].second, std::min(stop, blocks_end)) << round;
    }
  }
}

// parse_float_padded must give what parse_float gives, whatever follows the
// text: the bytes after it are digits, points and signs that a wrong length
// would take in.
testing::AssertionResult padded_as_plain(const std::string& text) {
  for (const char* after : {"55555555", "........", "-0.-0.-0", "        "}) {
    const std::string memory = text + after;
    const std::string_view view(memory.data(), text.size());
    const auto padded = console::parse_float_padded(view);
    const auto plain = console::parse_float(view);
    if (padded.has_value() != plain.has_value() || (plain && !std::isnan(*plain) && bits(*padded) != bits(*plain))) {
      return testing::AssertionFailure() << "'" << text << "' followed by '" << after << "'";
    }
  }
  return testing::AssertionSuccess();
}

TEST(ParseFloatPadded, AgreesWithParseFloatOnEveryShortText) {
  // Every text of up to six bytes from digits, point, signs, an exponent
  // letter and the bytes next to the digits, then longer decimals.
  const std::string alphabet = "019.-+e/:\xb0";
  std::string text;
  const auto all = [&](auto&& self, std::size_t length) -> void {
    ASSERT_TRUE(padded_as_plain(text));
    if (length == 6) return;
    for (const char c : alphabet) {
      text.push_back(c);
      self(self, length + 1);
      text.pop_back();
      if (HasFatalFailure()) return;
    }
  };
  all(all, 0);
  std::mt19937_64 rng(11);
  for (int i = 0; i < 200000; ++i) {
    std::string t = (rng() & 1) ? "-" : "";
    const int n = 1 + static_cast<int>(rng() % 9);
    const int point = static_cast<int>(rng() % static_cast<unsigned>(n + 2)) - 1;
    for (int d = 0; d < n; ++d) {
      if (d == point) t += '.';
      t += static_cast<char>('0' + rng() % 10);
    }
    if (point == n) t += '.';
    ASSERT_TRUE(padded_as_plain(t));
  }
}

}  // namespace

namespace {

std::string read_as_text(std::string_view bytes, std::size_t chunk, std::size_t capacity, std::size_t ask) {
  console::MemorySource raw(bytes, chunk);
  console::TextSource text(raw, capacity);
  std::string out;
  std::vector<char> buffer(ask);
  for (std::size_t n; (n = text.read(buffer.data(), ask)) > 0;) out.append(buffer.data(), n);
  EXPECT_EQ(text.read(buffer.data(), ask), 0u) << "the end must stay the end";
  return out;
}

}  // namespace

TEST(TextSource, TurnsCrLfIntoLfAndEndsAtCtrlZWhereverTheReadsSplit) {
  struct Case {
    std::string bytes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"4 10\r\n3 9\r\n", "4 10\n3 9\n"},
      {"a\rb\r", "a\rb\r"},  // a lone CR stays, also at the very end
      {"\r\r\n\r", "\r\n\r"},
      {"\r\n\r\n", "\n\n"},
      {"1 2\x1a", "1 2"},
      {"1 2\x1a" "3 4\r\n", "1 2"},  // nothing after Ctrl-Z is read
      {"\x1a", ""},
      {"x\r\x1a\n", "x\r"},
      {std::string("a\0b\r\n", 5), std::string("a\0b\n", 4)},
      {"\xd5\xc5\r\n\xff", "\xd5\xc5\n\xff"},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, SIZE_MAX}) {
      for (const std::size_t capacity : {std::size_t{2}, std::size_t{3}, std::size_t{65536}}) {
        for (const std::size_t ask : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
          EXPECT_EQ(read_as_text(c.bytes, chunk, capacity, ask), c.expected)
              << c.bytes << " chunk " << chunk << " capacity " << capacity << " ask " << ask;
        }
      }
    }
  }
}

TEST(TextSink, WritesEachLineEndAsCrLfAndNothingElseChanges) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"4=2+2\n\n", "4=2+2\r\n\r\n"},
      {"a\rb", "a\rb"},
      {"no end", "no end"},
      {std::string(40000, 'x') + "\n" + std::string(20000, '\n'),
       std::string(40000, 'x') + "\r\n" + [] {
         std::string s;
         for (int i = 0; i < 20000; ++i) s += "\r\n";
         return s;
       }()},
  };
  for (const auto& [bytes, expected] : cases) {
    console::StringSink sink;
    console::TextSink text(sink);
    text.write(bytes.data(), bytes.size());
    EXPECT_EQ(sink.text, expected) << bytes.substr(0, 40);
  }
}

TEST(Arguments, AreReadAsTheSystemsToolsReadTheirs) {
  using Action = console::Request::Action;
  struct Case {
    std::vector<std::string_view> arguments;
    bool windows;
    Action action;
    std::string refusal;  // and the pointer to the help, by the convention
  };
  const std::vector<Case> cases = {
      {{}, false, Action::run, ""},
      {{"--"}, false, Action::run, ""},
      {{"--help"}, false, Action::help, ""},
      {{"--he"}, false, Action::help, ""},
      {{"--v"}, false, Action::version, ""},
      // Taken in order, the first asked for answered; operands once the
      // options are taken, so an operand before --help does not stop it.
      {{"--version", "--help"}, false, Action::version, ""},
      {{"--help", "--bogus"}, false, Action::help, ""},
      {{"extra", "--help"}, false, Action::help, ""},
      {{"--bogus", "--help"}, false, Action::refuse, "unrecognized option '--bogus'"},
      {{"--helpx"}, false, Action::refuse, "unrecognized option '--helpx'"},
      // The empty start names both options, as getopt_long says.
      {{"--="}, false, Action::refuse, "option '--=' is ambiguous; possibilities: '--help' '--version'"},
      {{"--=x"}, false, Action::refuse, "option '--=x' is ambiguous; possibilities: '--help' '--version'"},
      {{"--ver=3"}, false, Action::refuse, "option '--version' doesn't allow an argument"},
      {{"-h"}, false, Action::refuse, "invalid option -- 'h'"},
      {{"-Vx"}, false, Action::refuse, "invalid option -- 'V'"},
      {{"-\n"}, false, Action::refuse, "invalid option -- '\\x0A'"},
      {{"-"}, false, Action::refuse, "extra operand '-'"},
      {{"a", "b"}, false, Action::refuse, "extra operand 'a'"},
      {{"--", "--help"}, false, Action::refuse, "extra operand '--help'"},
      {{"/?"}, false, Action::refuse, "extra operand '/?'"},
      {{}, true, Action::run, ""},
      {{"/?"}, true, Action::help, ""},
      {{"--help"}, true, Action::help, ""},
      {{"--version"}, true, Action::version, ""},
      {{"/?", "/x"}, true, Action::help, ""},
      {{"/x", "/?"}, true, Action::refuse, "invalid argument/option - '/x'"},
      {{"--he"}, true, Action::refuse, "invalid argument/option - '--he'"},
      {{"-h"}, true, Action::refuse, "invalid argument/option - '-h'"},
      {{"extra"}, true, Action::refuse, "invalid argument/option - 'extra'"},
  };
  // Under POSIXLY_CORRECT the options end at the first operand; before it
  // they are read as ever.
  const std::vector<Case> posixly_correct = {
      {{"foo", "--help"}, false, Action::refuse, "extra operand 'foo'"},
      {{"-", "--version"}, false, Action::refuse, "extra operand '-'"},
      {{"foo", "-x"}, false, Action::refuse, "extra operand 'foo'"},
      {{"--he", "foo"}, false, Action::help, ""},
      {{"--bogus", "foo"}, false, Action::refuse, "unrecognized option '--bogus'"},
      {{"--="}, false, Action::refuse, "option '--=' is ambiguous; possibilities: '--help' '--version'"},
      {{"--", "--help"}, false, Action::refuse, "extra operand '--help'"},
      {{"/x", "/?"}, true, Action::refuse, "invalid argument/option - '/x'"},
  };
  std::vector<std::pair<const Case*, bool>> all;
  for (const Case& c : cases) all.emplace_back(&c, false);
  for (const Case& c : posixly_correct) all.emplace_back(&c, true);
  for (const auto& [pointer_to_case, posixly] : all) {
    const Case& c = *pointer_to_case;
    const console::Request request = console::read_arguments(c.arguments, c.windows, posixly);
    const std::string shown =
        (c.arguments.empty() ? "(none)" : std::string(c.arguments.front())) + (posixly ? " (POSIXLY_CORRECT)" : "");
    EXPECT_EQ(request.action, c.action) << shown;
    EXPECT_EQ(request.about(), c.action == Action::help || c.action == Action::version) << shown;
    if (request.action != Action::refuse) continue;
    const auto [what, pointer] = console::refusal(request, "prog");
    EXPECT_EQ(what, c.refusal) << shown;
    EXPECT_EQ(pointer, c.windows ? "Type \"prog /?\" for usage." : "Try 'prog --help' for more information.") << shown;
  }
}

TEST(ProgramName, IsTheLastPathComponentAsThePlatformSplitsPaths) {
  struct Case {
    std::string argv0;
    bool windows;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"primesum", false, "primesum"},
      {"/usr/bin/primesum2", false, "primesum2"},
      {"./bin/", false, "bin"},
      {"/", false, "fallback"},
      {"", false, "fallback"},
      {"a\\b.exe", false, "a\\b.exe"},  // a backslash is a name byte on POSIX
      {"C:\\tools\\primesum.exe", true, "primesum"},
      {"C:\\tools\\primesum2.EXE", true, "primesum2"},
      {"Z:/work/bin/hexdigits.Exe", true, "hexdigits"},
      {"scoresheet", true, "scoresheet"},
      {"dir\\.exe", true, ".exe"},
      {"C:\\", true, "C:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::program_name_of(c.argv0, c.windows, "fallback"), c.expected) << c.argv0;
  }
}

namespace {

// A sink that takes prompts as console characters, and notes what came
// in which form.
class ConsoleSink : public console::Sink {
 public:
  void write(const char* data, std::size_t size) override { log.append("[bytes:").append(data, size) += "]"; }
  console::PromptForm prompt_form() const override { return console::PromptForm::console; }
  void write_console(std::string_view utf8) override { log.append("[chars:").append(utf8) += "]"; }
  std::string log;
};

class FormSink : public console::StringSink {
 public:
  explicit FormSink(console::PromptForm form) : form_(form) {}
  console::PromptForm prompt_form() const override { return form_; }

 private:
  console::PromptForm form_;
};

}  // namespace

TEST(Prompt, IsWrittenInTheFormTheSinkAsksFor) {
  const console::Prompt prompt{"\xc7\xeb: ", "请: "};
  for (const auto& [form, expected] :
       std::vector<std::pair<console::PromptForm, std::string>>{{console::PromptForm::gbk, "1\xc7\xeb: 2"},
                                                                {console::PromptForm::utf8, "1请: 2"}}) {
    FormSink sink(form);
    console::Output out(sink);
    out.put('1');
    out.prompt(prompt);
    out.put('2');
    out.flush();
    EXPECT_EQ(sink.text, expected);
  }
  // A console gets the bytes before the prompt first, then the characters.
  ConsoleSink sink;
  console::Output out(sink);
  out.put("before");
  out.prompt(prompt);
  out.put("after");
  out.flush();
  EXPECT_EQ(sink.log, "[bytes:before][chars:请: ][bytes:after]");
}

// The helper threads: a sink that writes behind and a source that reads
// ahead, in memory, with blocks small enough that the threads start.

// Numbered lines: "0\n1\n2\n..." up to `count` lines.
std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i) + "\n";
  return text;
}

TEST(WriterThread, WritesEveryBlockInOrderAndFlushWaitsForAll) {
  for (const std::size_t block : {std::size_t{64}, std::size_t{100}, std::size_t{4096}}) {
    testing_support::BehindSink sink;
    console::Output out(sink, block);
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
      const std::string piece(static_cast<std::size_t>(i % 150), static_cast<char>('a' + i % 26));
      out.put(piece);  // pieces longer than the block too
      out.put('\n');
      expected += piece + "\n";
      if (i % 1000 == 999) {
        out.flush();  // everything so far is written when flush returns
        EXPECT_EQ(sink.text, expected) << block << ", line " << i;
      }
    }
    out.finish();
    EXPECT_EQ(sink.text, expected) << block;
    ASSERT_GT(sink.sizes.size(), 2u) << block;
    for (const std::size_t size : sink.sizes) EXPECT_LE(size, block) << block;
  }
}

TEST(WriterThread, StartsInTheMiddleOfAnyPutAndStaysTheOnlyWriter) {
  // The writer thread starts at whichever put passes the sink's share;
  // from then on the program's thread writes nothing itself. The writer is
  // slow, so a write of the program's own beside it would overlap it or
  // overtake the blocks queued before.
  struct SlowSink : console::StringSink {
    std::uint64_t write_behind_after() const override { return 200; }
    void write(const char* data, std::size_t size) override {
      if (busy.exchange(true)) overlapped = true;
      if (std::this_thread::get_id() != program) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      StringSink::write(data, size);
      busy = false;
    }
    std::thread::id program = std::this_thread::get_id();
    std::atomic<bool> busy{false};
    std::atomic<bool> overlapped{false};
  };
  enum class Put { copied, through, stable };
  for (const Put how : {Put::copied, Put::through, Put::stable}) {
    SlowSink sink;
    console::Output out(sink, 64);
    std::vector<std::string> pieces;  // put_stable's bytes stay until finish()
    pieces.reserve(400);
    std::string expected;
    for (int i = 0; i < 200; ++i) {
      const std::string& small = pieces.emplace_back(static_cast<std::size_t>(i % 50), 's');
      out.put(small);
      const std::string& large = pieces.emplace_back(static_cast<std::size_t>(i * 37 % 300), static_cast<char>('a' + i % 26));
      switch (how) {
        case Put::copied: out.put(large); break;
        case Put::through: out.put_through(large); break;
        case Put::stable: out.put_stable(large); break;
      }
      expected += small + large;
    }
    out.finish();
    EXPECT_TRUE(out.writing_behind()) << static_cast<int>(how);
    EXPECT_FALSE(sink.overlapped) << static_cast<int>(how);
    // Some 30 KB each: where they differ matters, not the whole of them.
    EXPECT_TRUE(sink.text == expected) << static_cast<int>(how) << ": differ from byte "
        << std::mismatch(sink.text.begin(), sink.text.end(), expected.begin(), expected.end()).first - sink.text.begin();
  }
}

TEST(WriterThread, BytesWrittenInPlaceAreWrittenBeforeTheirOwnerGoesWhenAFailureLeaves) {
  // A program hands bytes of its own to a slow writer and then fails: its
  // owner of the bytes goes as the failure leaves it (scribbling over them
  // here), before the run writes out what came before the failure.
  struct SlowSink : testing_support::BehindSink {
    void write(const char* data, std::size_t size) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      BehindSink::write(data, size);
    }
  };
  struct Rows {
    std::string text = std::string(1000, 'r');
    ~Rows() { std::fill(text.begin(), text.end(), '#'); }
  };
  const auto program = [](console::Input&, console::Output& out) {
    out.put(std::string(100, 'a'));
    const Rows rows;
    const console::StableBytes written(out);
    for (int i = 0; i < 3; ++i) out.put_stable(rows.text);
    throw console::Failure("bad input");
  };
  SlowSink sink;
  console::MemorySource source("");
  testing::internal::CaptureStderr();
  EXPECT_EQ(console::run("test", source, sink, program, {.input = 64, .output = 64}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "test: bad input\n");
  EXPECT_EQ(sink.text, std::string(100, 'a') + std::string(3000, 'r'));
}

TEST(WriterThread, AFailedWriteIsReportedOnTheProgramsThreadWithWhatCameBeforeIt) {
  // The writer fails at the block that would pass 1000 bytes: the run ends
  // as it would without the thread, the blocks before it written.
  const auto program = [](console::Input&, console::Output& out) {
    for (int i = 0; i < 100000; ++i) out.put("0123456789");
  };
  testing_support::BehindSink sink(1000);
  console::MemorySource source("");
  testing::internal::CaptureStderr();
  const int status = console::run("test", source, sink, program, {.input = 64, .output = 100});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "test: write error: No space left on device\n");
  EXPECT_EQ(status, 1);
  std::string expected;
  while (expected.size() < 1000) expected += "0123456789";
  EXPECT_EQ(sink.text, expected.substr(0, 1000));
}

TEST(ReaderThread, HandsOutTheSameTokensAsReadingInline) {
  const std::string input = numbered_lines(5000);
  for (const std::size_t capacity : {std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
    testing_support::AheadSource source(input, SIZE_MAX);
    console::Input in(source, nullptr, capacity);
    int expected = 0;
    while (const auto token = in.token()) {
      ASSERT_EQ(token->text, std::to_string(expected)) << capacity;
      ASSERT_EQ(token->line, static_cast<std::uint64_t>(expected + 1)) << capacity;
      ++expected;
    }
    EXPECT_EQ(expected, 5000) << capacity;
    EXPECT_FALSE(in.token()) << capacity;  // the end stays the end
  }
}

TEST(ReaderThread, AFailedReadComesAfterEveryByteReadBeforeIt) {
  const std::string input = numbered_lines(2000);
  testing_support::AheadSource source(input, 100, 5000);  // the read after the first 5000 bytes fails
  console::Input in(source, nullptr, 100);
  std::string seen;
  try {
    for (auto bytes = in.block(); !bytes.empty(); bytes = in.block()) seen.append(bytes.data(), bytes.size());
    FAIL() << "the failed read went unnoticed";
  } catch (const console::Failure& failure) {
    EXPECT_STREQ(failure.what(), "read error: Input/output error");
  }
  EXPECT_EQ(seen, input.substr(0, 5000));
}

TEST(ReaderThread, StartsOnAnInputWhoseReadsReturnLessThanABlock) {
  // A text stream's reads return at most its own buffer, less than the
  // input's block, and less again for each CR LF it makes an LF: the
  // reader starts all the same once its share has been read, and the
  // bytes are those read without it.
  std::string input;
  for (int i = 0; i < 20000; ++i) input += std::to_string(i) + "\r\n";
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += std::to_string(i) + "\n";
  testing_support::AheadSource raw(input, SIZE_MAX);
  console::TextSource text(raw, 1000);
  struct Ahead : console::Source {
    explicit Ahead(console::Source& s) : source(s) {}
    std::size_t read(char* buffer, std::size_t size) override { return source.read(buffer, size); }
    std::uint64_t read_ahead_after() const override { return 4096; }
    bool may_wait() override { return false; }
    console::Source& source;
  } ahead(text);
  console::Input in(ahead, nullptr, 1 << 16);
  std::string seen;
  for (auto bytes = in.block(); !bytes.empty(); bytes = in.block()) seen.append(bytes.data(), bytes.size());
  EXPECT_TRUE(in.reading_ahead());
  EXPECT_EQ(seen, expected);
}

namespace {

// Where each white-space-separated token of `text` starts and ends.
std::vector<std::pair<std::size_t, std::size_t>> tokens_of(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> tokens;
  const auto space = [&text](std::size_t i) { return console::is_space(static_cast<unsigned char>(text[i])); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (space(i)) continue;
    const std::size_t start = i;
    while (i < text.size() && !space(i)) ++i;
    tokens.emplace_back(start, i);
  }
  return tokens;
}

// A text stream over a file, read ahead on a thread of its own from the
// start when `ahead`, as standard input is on Windows.
struct TextFile : console::Source {
  TextFile(console::Source& raw, std::size_t capacity, bool read_ahead) : text(raw, capacity), ahead(read_ahead) {}
  std::size_t read(char* buffer, std::size_t size) override { return text.read(buffer, size); }
  bool may_wait() override { return false; }
  std::uint64_t read_ahead_after() const override { return ahead ? 0 : kNever; }
  bool seekable() const override { return text.seekable(); }
  void seek(std::uint64_t offset) override { text.seek(offset); }
  console::TextSource text;
  bool ahead;
};

}  // namespace

TEST(GiveBack, LeavesAFileJustPastTheLastByteConsumed) {
  // After each token, read in blocks of 16 bytes and ahead on a thread or
  // not: the file is left at the token's end, and reading goes on there.
  const std::string text = "12 345\n6789 x\t\ty 0\n\n" + numbered_lines(40) + "last";
  const auto tokens = tokens_of(text);
  for (const bool ahead : {false, true}) {
    for (const std::size_t chunk : {std::size_t{3}, SIZE_MAX}) {
      for (std::size_t k = 0; k <= tokens.size(); ++k) {
        testing_support::SharedMemorySource file(text, chunk, /*shared=*/false, ahead);
        console::Input in(file, nullptr, 16);
        for (std::size_t i = 0; i < k; ++i) ASSERT_TRUE(in.token());
        if (k == tokens.size()) {
          ASSERT_FALSE(in.token());  // to the end
        }
        in.give_back();
        const std::size_t expected = k == 0 ? 0 : k == tokens.size() ? text.size() : tokens[k - 1].second;
        ASSERT_EQ(file.position(), expected) << "token " << k << " chunk " << chunk << " ahead " << ahead;
        if (k < tokens.size()) {
          const auto next = in.token();
          ASSERT_TRUE(next);
          EXPECT_EQ(next->text, text.substr(tokens[k].first, tokens[k].second - tokens[k].first));
        }
      }
    }
  }
}

TEST(GiveBack, LeavesAFileReadAsATextStreamAtTheByteTheTextCameFrom) {
  // CR LF read as LF and Ctrl-Z as the end: the bytes used are not the
  // bytes read, so the file is left where the text used ends in its own
  // bytes, also where the text was read blocks ahead, and further back
  // than the text stream keeps places for.
  std::string raw;
  for (int i = 0; i < 30; ++i) raw += std::to_string(i) + (i % 4 == 0 ? "\r\n" : i % 4 == 1 ? "\r\r\n" : " \r\n\r\n");
  raw += "x\ry\x1a" "after the end\r\n";
  const auto tokens = tokens_of(raw.substr(0, raw.find('\x1a')));
  for (const bool ahead : {false, true}) {
    for (const std::size_t capacity : {std::size_t{3}, std::size_t{64}}) {
      for (std::size_t k = 0; k <= tokens.size(); ++k) {
        testing_support::SharedMemorySource file(raw, 5, /*shared=*/false);
        TextFile text(file, capacity, ahead);
        console::Input in(text, nullptr, 8);
        for (std::size_t i = 0; i < k; ++i) ASSERT_TRUE(in.token());
        if (k == tokens.size()) {
          ASSERT_FALSE(in.token());  // to the end: left at the Ctrl-Z
        }
        in.give_back();
        const std::size_t expected = k == 0 ? 0 : k == tokens.size() ? raw.find('\x1a') : tokens[k - 1].second;
        ASSERT_EQ(file.position(), expected) << "token " << k << " capacity " << capacity << " ahead " << ahead;
      }
    }
  }
}

TEST(GiveBack, ARunGivesBackWhenItEndsAndWhenItFailsButNotWhatCannotSeek) {
  // Two tokens used, then the end or a failure: the file is left past the
  // second either way; a source that cannot seek is never asked to.
  const std::string text = "11 22 33 44\n";
  for (const bool fails : {false, true}) {
    const console::Program program = fails ? +[](console::Input& in, console::Output&) {
      (void)in.token();
      (void)in.token();
      throw console::Failure("bad input");
    }
                                           : +[](console::Input& in, console::Output&) {
                                               (void)in.token();
                                               (void)in.token();
                                             };
    testing_support::SharedMemorySource file(text, SIZE_MAX, /*shared=*/false, /*ahead=*/true);
    console::MemorySource pipe(text);  // its seek() throws
    for (console::Source* source : {static_cast<console::Source*>(&file), static_cast<console::Source*>(&pipe)}) {
      console::StringSink sink;
      testing::internal::CaptureStderr();
      EXPECT_EQ(console::run("test", *source, sink, program, {.input = 4}), fails ? 1 : 0);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), fails ? "test: bad input\n" : "");
    }
    EXPECT_EQ(file.position(), 5u) << fails;
  }
}

TEST(WriterThread, AReadThatMayWaitSendsTheOutputWithoutWaitingForItsWriting) {
  // A peer that takes the output only once the program reads again (here:
  // a sink that takes no block until the next read has begun, and gives up
  // after five seconds): waiting for the writer before that read would wait
  // for ever. The output is sent, and written while the program reads.
  struct Latch {
    std::mutex mutex;
    std::condition_variable changed;
    bool reading = false;
  } latch;
  struct LateSink : testing_support::BehindSink {
    explicit LateSink(Latch& l) : latch(l) {}
    void write(const char* data, std::size_t size) override {
      std::unique_lock lock(latch.mutex);
      if (!latch.changed.wait_for(lock, std::chrono::seconds(5), [this] { return latch.reading; })) {
        throw console::WriteError("the peer waited for a read that never came");
      }
      StringSink::write(data, size);
    }
    Latch& latch;
  } sink(latch);
  struct ReadingSource : console::MemorySource {
    ReadingSource(std::string_view text, Latch& l) : MemorySource(text), latch(l) {}
    std::size_t read(char* buffer, std::size_t size) override {
      {
        const std::lock_guard lock(latch.mutex);
        latch.reading = true;
      }
      latch.changed.notify_all();
      return MemorySource::read(buffer, size);
    }
    Latch& latch;
  } source("answer", latch);
  console::Output out(sink, 64);
  console::Input in(source, &out);
  const std::string question(100, 'q');
  out.put(question.substr(0, 50));
  out.put(question.substr(50));  // a full block goes to the writer, which waits
  ASSERT_TRUE(in.token());
  out.finish();
  EXPECT_EQ(sink.text, question);
}

TEST(Threads, AProgramThatStopsEarlyLeavesNoThreadBehind) {
  // Bad input in the middle of a long input, with output queued: the run
  // reports it and returns, and the threads are joined on the way out
  // (a thread left running would fail the test at exit, or ThreadSanitizer).
  const auto program = [](console::Input& in, console::Output& out) {
    while (const auto token = in.token()) {
      if (token->text == "bad") console::bad_token("expected a number", *token);
      out.put(token->text);
      out.put('\n');
    }
  };
  const std::string input = numbered_lines(3000) + "bad\n" + numbered_lines(3000);
  for (int round = 0; round < 20; ++round) {
    testing_support::AheadSource source(input, SIZE_MAX);
    testing_support::BehindSink sink;
    testing::internal::CaptureStderr();
    EXPECT_EQ(console::run("test", source, sink, program, {.input = 64, .output = 64}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "test: expected a number, got 'bad' (line 3001)\n");
    EXPECT_EQ(sink.text, numbered_lines(3000));
  }
}
