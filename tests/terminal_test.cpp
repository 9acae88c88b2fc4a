// Typed text converted to GBK and GBK shown at a UTF-8 terminal: through
// the platform's own GBK converter and the console layer's streams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/arguments.hpp"
#include "console/charset.hpp"
#include "console/failure.hpp"
#include "console/input.hpp"
#include "console/messages.hpp"
#include "console/program.hpp"
#include "console/quote.hpp"
#include "console/system.hpp"
#include "console/terminal.hpp"
#include "capwords/capwords.hpp"
#include "hexdigits/hexdigits.hpp"
#include "primesum/primesum.hpp"
#include "scoresheet/scoresheet.hpp"
#include "terminal_io.hpp"

namespace {

// "张三丰 Bob 一" in UTF-8 and in GBK.
const std::string kUtf8 = "\xe5\xbc\xa0\xe4\xb8\x89\xe4\xb8\xb0 Bob \xe4\xb8\x80\n";
const std::string kGbk = "\xd5\xc5\xc8\xfd\xb7\xe1 Bob \xd2\xbb\n";
const std::string kEmoji = "\xf0\x9f\x98\x80";  // U+1F600, which GBK has no place for

std::unique_ptr<console::Terminal> utf8_terminal() {
  return std::make_unique<console::Terminal>(std::make_unique<console::Utf8>(), console::system::gbk());
}

using testing_support::shown;
using testing_support::typed;

TEST(Terminal, TypedTextIsGbkAndShownBackAsTypedWhereverTheReadsAndWritesSplit) {
  const auto terminal = utf8_terminal();
  ASSERT_NE(console::system::gbk(), nullptr);
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{64}}) {
    // Characters split between the terminal's reads, and between the
    // program's reads; then between the program's writes.
    EXPECT_EQ(typed(*terminal, kUtf8, chunk, chunk), kGbk) << chunk;
    EXPECT_EQ(typed(*terminal, kUtf8, 64, chunk), kGbk) << chunk;
    EXPECT_EQ(shown(*terminal, kGbk, chunk), kUtf8) << chunk;
  }
}

TEST(Terminal, BytesThatAreNoTextAreMarkedOrLeftOutNeverPairedWithTheNextByte) {
  const auto terminal = utf8_terminal();
  struct Case {
    std::string in;
    std::string shown;   // the marked text shown back
    std::string unmarked;  // what a program that keeps no text reads
  };
  for (const Case& c : std::vector<Case>{
           {"a\x80z", "a\\x80z", "az"},                         // a stray continuation byte
           {"\xc3(", "\\xC3(", "("},                            // a lead byte without its continuation
           {"ab\xe4\xb8", "ab\\xE4\\xB8", "ab"},                // cut short by the end of the input
           {"\xed\xa0\x80", "\\xED\\xA0\\x80", ""},             // a surrogate's encoding
           {"\xe9" "Amy", "\\xE9" "Amy", "Amy"},                // Latin-1 pasted into UTF-8: the A stays an A
           {"\xc3" + kUtf8, "\\xC3" + kUtf8, kGbk},             // nor does a stray byte spoil what follows
           {"\xff", "\\xFF", ""},                               // nor pass for the start of a mark
           {"\x1a\r\n", "\x1a\r\n", "\x1a\r\n"}}) {             // control bytes are ASCII
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{64}}) {
      const std::string marked = typed(*terminal, c.in, 64, chunk);
      EXPECT_EQ(shown(*terminal, marked, chunk), c.shown) << c.in;
      EXPECT_EQ(typed(*terminal, c.in, 64, chunk, /*mark_lost=*/false), c.unmarked) << c.in;
    }
  }
  // GBK's bytes that are no GBK character are shown as they are.
  EXPECT_EQ(shown(*terminal, "x\xffy\xd5", 1), "x\xffy\xd5");
}

TEST(Terminal, ACharacterGbkCannotHoldIsMarkedShownAsTypedAndCodedWhereTheSetHasNoPlace) {
  const auto terminal = utf8_terminal();
  terminal->make_active();
  const std::string gbk = typed(*terminal, "1" + kEmoji + "2", 64, 1);
  ASSERT_EQ(gbk.size(), 2 + console::Terminal::kMark) << "one digit, the mark, one digit";
  EXPECT_EQ(gbk[0], '1');
  ASSERT_EQ(console::Terminal::lost_at(gbk.substr(1)), console::Terminal::kMark);
  EXPECT_EQ(console::Terminal::lost(gbk.substr(1)).code, U'\U0001F600');
  EXPECT_EQ(gbk.back(), '2');
  EXPECT_EQ(shown(*terminal, gbk, 1), "1" + kEmoji + "2");
  // In a message: as itself where the message's set holds it, as its code
  // where there is none to hold it.
  EXPECT_EQ(console::in_message(gbk), "1U+1F6002");
  console::use_messages({nullptr, [] { return std::unique_ptr<console::Charset>(std::make_unique<console::Utf8>()); },
                         [] { return console::system::gbk(); }});
  EXPECT_EQ(console::in_message(gbk), "1" + kEmoji + "2");
  console::use_messages({});
  // A character the C library's converter would turn into nothing (a tag)
  // is lost as well, never dropped without a word.
  const std::string tag = "\xf3\xa0\x81\xa0";  // U+E0060
  const std::string tagged = typed(*terminal, "x" + tag, 64, 64);
  EXPECT_EQ(console::Terminal::lost_at(tagged.substr(1)), console::Terminal::kMark);
  EXPECT_EQ(shown(*terminal, tagged, 64), "x" + tag);
  // Left out by a program that keeps no text of its own.
  EXPECT_EQ(typed(*terminal, "a" + kEmoji + "b", 64, 1, /*mark_lost=*/false), "ab");
}

TEST(Terminal, EveryMarkHoldsItsOwnCharacterHoweverManyAreTypedAtOnce) {
  // A mark is never reused: the first of a thousand lost characters typed
  // in one read is still itself when the program reads it.
  const auto terminal = utf8_terminal();
  std::string text = kEmoji;
  for (int i = 0; i < 1000; ++i) text += " \xf0\x9f\x98\x81";  // U+1F601
  const std::string gbk = typed(*terminal, text, 1 << 16, 1 << 16);
  ASSERT_EQ(gbk.size(), 1001 * console::Terminal::kMark + 1000);
  EXPECT_EQ(console::Terminal::lost(gbk).code, U'\U0001F600');
  EXPECT_EQ(console::Terminal::lost(gbk.substr(gbk.size() - console::Terminal::kMark)).code, U'\U0001F601');
  EXPECT_EQ(shown(*terminal, gbk, 7), text);
}

// A terminal that delivers one typed line a read, as a terminal in canonical
// mode does, and notes what the screen showed at each read.
class TypingTerminal : public console::Source {
 public:
  TypingTerminal(std::vector<std::string> lines, const console::StringSink& screen)
      : lines_(std::move(lines)), screen_(screen) {}
  std::size_t read(char* buffer, std::size_t size) override {
    shown_at_read.push_back(screen_.text);
    if (next_ == lines_.size()) return 0;
    const std::string& line = lines_[next_++];
    const std::size_t n = std::min(size, line.size());
    std::memcpy(buffer, line.data(), n);
    return n;
  }
  std::vector<std::string> shown_at_read;

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  const console::StringSink& screen_;
};

TEST(Terminal, EachPromptShowsBeforeTheProgramWaitsForTheNextTypedLine) {
  const auto terminal = utf8_terminal();
  console::StringSink screen;
  auto raw = std::make_unique<TypingTerminal>(std::vector<std::string>{"3\n", "S1 \xe5\xbc\xa0\n"}, screen);
  TypingTerminal& typing = *raw;
  console::TypedSource source(std::move(raw), *terminal, true);
  console::Output out(screen);
  console::Input in(source, &out);
  out.put("count? ");
  ASSERT_TRUE(in.token());  // "3"
  out.put("records? ");
  ASSERT_TRUE(in.token());  // "S1": the second line had to be waited for
  ASSERT_GE(typing.shown_at_read.size(), 2u);
  EXPECT_EQ(typing.shown_at_read[0], "count? ");
  EXPECT_EQ(typing.shown_at_read[1], "count? records? ");
}

TEST(Terminal, AQuotedTokenIsCutBetweenWholeCharacters) {
  const auto terminal = utf8_terminal();
  terminal->make_active();
  // 41 bytes of GBK: a digit, then twenty two-byte characters. Cut at 40,
  // the last character would be split: it is left out whole.
  std::string gbk = "1";
  for (int i = 0; i < 20; ++i) gbk += "\xd2\xbb";
  console::Token token{gbk, false, 3};
  EXPECT_EQ(console::quote(token), "1" + gbk.substr(1, 38) + "...");
  // A mark is never split either.
  std::string marked = std::string(39, 'x') + typed(*terminal, kEmoji, 64, 64);
  EXPECT_EQ(console::quote({marked, false, 1}), std::string(39, 'x') + "...");
}

TEST(Terminal, ATokenFromAFileIsCutBetweenWholeUtf8CharactersWhenItIsUtf8) {
  // No terminal: read from a file, the bytes are shown as they are.
  std::string text = "1";
  for (int i = 0; i < 14; ++i) text += "\xe4\xb8\x80";  // 43 bytes
  EXPECT_EQ(console::quote({text, false, 1}), text.substr(0, 40) + "...");
  std::string odd = "12";
  for (int i = 0; i < 14; ++i) odd += "\xe4\xb8\x80";  // 44 bytes: the 40th is inside a character
  EXPECT_EQ(console::quote({odd, false, 1}), odd.substr(0, 38) + "...");
}

// A whole program run with its input typed at a UTF-8 terminal (or, with
// `typed` false, read from a file), in memory.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome run_typed(console::Program program, std::string_view text, bool mark_lost = true, bool typed_in = true) {
  const auto terminal = utf8_terminal();
  std::unique_ptr<console::Source> source;
  if (typed_in) {
    terminal->make_active();
    source = std::make_unique<console::TypedSource>(std::make_unique<testing_support::TypedLines>(text), *terminal,
                                                    mark_lost);
  } else {
    source = std::make_unique<console::MemorySource>(text);
  }
  console::StringSink sink;
  // The lines as they are put together, before the platform writes them
  // (Windows writes them in its code page where they go to a file).
  static std::string lines;
  lines.clear();
  const auto previous = console::set_error_lines([](std::string_view line) { (lines += line) += '\n'; });
  const int status = console::run("test", *source, sink, program);
  console::set_error_lines(previous);
  return {status, sink.text, lines};
}

// The line that asks for a refused value again.
std::string again(const std::string& line) { return "test: " + line + "; type again from that value on\n"; }

TEST(TypedPrograms, AStrayByteIsRefusedByItsValueWhereTextIsKeptAndLeftOutWhereNot) {
  // "张三丰" after a stray lead byte, and a Latin-1 é pasted before "Amy":
  // each named by its value, the characters after it unharmed, and typed
  // again.
  const std::string zhang = "\xe5\xbc\xa0\xe4\xb8\x89\xe4\xb8\xb0";
  struct Case {
    console::Program program;
    std::string typed;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {scoresheet::run, "1\nS1 \xc3" + zhang + " 90 80 70 61\n" + zhang + " 90 80 70 61\n0\n",
            again("the name of student 1 holds the byte \\xC3, which is no character in the terminal's character "
                  "set (line 2)")},
           {scoresheet::run, "1\nS1 \xe9" "Amy 90 80 70 61\nAmy 90 80 70 61\n0\n",
            again("the name of student 1 holds the byte \\xE9, which is no character in the terminal's character "
                  "set (line 2)")},
           {scoresheet::run, "1\nS1 Amy 90 80 70 61\n1\nS\xe9 Math 3\nS1 Math 3\n",
            again("the student number of correction 1 holds the byte \\xE9, which is no character in the "
                  "terminal's character set (line 4)")},
           {primesum::run, "4 6\n\xe9" "12 14\n12 14\n",
            again("expected an integer from -2147483648 to 2147483647, got '\\xE912' (line 2)")}}) {
    const Outcome outcome = run_typed(c.program, c.typed);
    EXPECT_EQ(outcome.status, 0) << c.typed;
    EXPECT_EQ(outcome.err, c.err) << c.typed;
  }
  // capwords keeps no text of its own: the byte is left out, the A after
  // it starts a word.
  const Outcome words = run_typed(capwords::run, "x \xe9" "amy\n", /*mark_lost=*/false);
  EXPECT_EQ(words.status, 0);
  EXPECT_EQ(words.out, "X Amy\n");
}

TEST(TypedPrograms, TheLostCharacterNamedIsTheOneThatWasTyped) {
  // The lost character in the name, then sixty-four more on the same line:
  // the line names the first, whatever came after it, and the rest of the
  // line goes with it.
  std::string text = "2\nS1 Ann 90 80 70 61\nS2 Bob" + kEmoji + " 70 70 70 70";
  for (int i = 0; i < 64; ++i) text += " \xf0\x9f\x98\x81";
  text += "\nBob 70 70 70 70\n0\n";
  const Outcome outcome = run_typed(scoresheet::run, text);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, again("the name of student 2 holds 'U+1F600', a character that GBK, the text of this "
                               "program, cannot hold (line 3)"));
}

TEST(TypedPrograms, AMistypedValueIsAskedForAgainAndTheRunGoesOnAsIfTypedRight) {
  // Each typing with its mistakes, the same typed right, and the lines
  // that ask again: standard output is that of the right typing, byte for
  // byte; from a file the first mistake ends the run with its one line.
  struct Case {
    const char* what;
    console::Program program;
    std::string mistyped;
    std::string right;
    std::vector<std::string> refused;  // each line, without the request to type again
  };
  const std::string class_of_two = "2\nS1 Ann 90 80 70 61\nS2 Bob 70 80 70 70\n";
  const std::string corrected = "1\nS2 Math 90\n";
  for (const Case& c : std::vector<Case>{
           {"a wrong score in the middle of a record: the record goes on from it", scoresheet::run,
            "2\nS1 Ann 90 80 70 61\nS2 Bob 70 9o 70 70\n80 70 70\n" + corrected, class_of_two + corrected,
            {"expected the Math score of student 2, a real number, got '9o' (line 3)"}},
           {"a wrong count of students, and of corrections", scoresheet::run,
            "ten\n" "2\nS1 Ann 90 80 70 61\nS2 Bob 70 80 70 70\n1.5\n1\nS2 Math 90\n", class_of_two + corrected,
            {"expected the number of students, an integer from -2147483648 to 2147483647, got 'ten' (line 1)",
             "expected the number of corrections, an integer from -2147483648 to 2147483647, got '1.5' (line 5)"}},
           {"a wrong correction: its number and subject stay read", scoresheet::run,
            class_of_two + "1\nS2 Math 9O\n90\n", class_of_two + corrected,
            {"expected the score of correction 1, a real number, got '9O' (line 5)"}},
           {"two mistakes on one line, and a name too long", scoresheet::run,
            "2\nS1 Ann 90 80 70 61\nS2 Bob 7o 8o 70 70\n70 8o 70 70\n80 70 70\n" + corrected,
            class_of_two + corrected,
            {"expected the English score of student 2, a real number, got '7o' (line 3)",
             "expected the Math score of student 2, a real number, got '8o' (line 4)"}},
           {"a name too long", scoresheet::run,
            "2\nS1 Ann 90 80 70 61\nS2 " + std::string(32, 'B') + " 70 80 70 70\nBob 70 80 70 70\n" + corrected,
            class_of_two + corrected,
            {"expected the name of student 2 of at most 31 bytes (15 Chinese characters), got '" +
             std::string(40, 'B').substr(0, 32) + "' (line 3)"}},
           {"a pair whose second number is wrong: the first stays read", primesum::run,
            "4 x\n8\n10 2147483648 12\n12\n0\n", "4 8\n10 12\n0\n",
            {"expected an integer from -2147483648 to 2147483647, got 'x' (line 1)",
             "expected an integer from -2147483648 to 2147483647, got '2147483648' (line 3)"}},
           {"a wrong count, and numbers out of range or not whole", hexdigits::run,
            "ten\n3\n26 4294967296 -1\n-1 0x1F\n31\n", "3\n26 -1 31\n",
            {"expected the number of groups, an integer from -2147483648 to 2147483647, got 'ten' (line 1)",
             "expected an integer from -2147483648 to 4294967295, got '4294967296' (line 3)",
             "expected an integer from -2147483648 to 4294967295, got '0x1F' (line 4)"}}}) {
    const Outcome mistyped = run_typed(c.program, c.mistyped);
    const Outcome right = run_typed(c.program, c.right);
    std::string err;
    for (const std::string& line : c.refused) err += again(line);
    EXPECT_EQ(mistyped.status, 0) << c.what;
    EXPECT_EQ(mistyped.err, err) << c.what;
    EXPECT_EQ(right.err, "") << c.what;
    EXPECT_EQ(mistyped.out, right.out) << c.what;
    const Outcome from_file = run_typed(c.program, c.mistyped, true, /*typed_in=*/false);
    EXPECT_EQ(from_file.status, 1) << c.what;
    EXPECT_EQ(from_file.err, "test: " + c.refused.front() + "\n") << c.what;
  }
}

TEST(TypedPrograms, TheEndOfInputAfterAMistakeStillEndsTheRunWithItsLine) {
  const Outcome outcome = run_typed(scoresheet::run, "2\nS1 Ann 9o 80 70 61\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, again("expected the English score of student 1, a real number, got '9o' (line 2)") +
                             "test: expected the English score of student 1, got end of input (line 2)\n");
  // A mistake cut short by the end-of-input key: the token is refused, and
  // the input has ended.
  const Outcome cut = run_typed(hexdigits::run, "2\n26 0x");
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err, again("expected an integer from -2147483648 to 4294967295, got '0x' (line 2)") +
                         "test: expected 2 numbers, got end of input after 1 (line 2)\n");
}

TEST(TypedPrograms, ACorrectionThatWouldChangeNothingIsAskedForAgainWhenTypedAndDroppedFromAFile) {
  // A subject by its Chinese name, a student number nobody has, and one
  // wrong both ways: typed, each is asked for again from the field that is
  // wrong, and the output is that of the right typing; from a file the
  // three are dropped without a word, and only the correction of Math
  // counts.
  const std::string shu_xue = "\xe6\x95\xb0\xe5\xad\xa6";  // 数学
  const std::string class_of_two = "2\nS1 Ann 90 80 70 61\nS2 Bob 70 70 70 70\n";
  const std::string subjects = "English (\xd3\xa2\xd3\xef), Math (\xca\xfd\xd1\xa7), Physics (\xce\xef\xc0\xed) "
                               "or C (C\xd3\xef\xd1\xd4)";
  const Outcome typed_in = run_typed(
      scoresheet::run, class_of_two + "4\nS2 Math 90\nS2 " + shu_xue + " 100\nMath 100\nS9 C 50\nS1 C 50\n"
                                      "S9 math 1\nS2 math 1\nMath 1\n");
  EXPECT_EQ(typed_in.status, 0);
  EXPECT_EQ(typed_in.err,
            again("the subject of correction 2 is '\xca\xfd\xd1\xa7' (line 6), but a subject is " + subjects) +
                again("the student number of correction 3 is 'S9' (line 8), but no student has that number") +
                again("the student number of correction 4 is 'S9' (line 10), but no student has that number") +
                again("the subject of correction 4 is 'math' (line 11), but a subject is " + subjects));
  const Outcome right = run_typed(scoresheet::run, class_of_two + "4\nS2 Math 90\nS2 Math 100\nS1 C 50\nS2 Math 1\n");
  EXPECT_EQ(right.err, "");
  EXPECT_EQ(typed_in.out, right.out);

  const Outcome from_file = run_typed(scoresheet::run,
                                      class_of_two + "4\nS2 Math 90\nS2 " + shu_xue + " 100\nS9 C 50\nS9 math 1\n",
                                      true, /*typed_in=*/false);
  EXPECT_EQ(from_file.status, 0);
  EXPECT_EQ(from_file.err, "");
  EXPECT_NE(from_file.out.find("S2             Bob                 70.00     90.00     70.00     70.00"),
            std::string::npos);
  EXPECT_NE(from_file.out.find("S1             Ann                 90.00     80.00     70.00     61.00"),
            std::string::npos);
}

TEST(TypedPrograms, WhatAnInputMethodTypesInFullWidthModeIsAskedForAgainNamingTheCharacter) {
  // Typed (in UTF-8, read as GBK), each form an input method's full-width
  // mode types where a value wants ASCII is refused with the line that
  // names it, and the output is that of the right typing. From a file a
  // number that holds one fails with the same line; a text is read as it
  // is, its bytes kept.
  struct Case {
    const char* what;
    console::Program program;
    std::string mistyped;
    std::string right;
    std::vector<std::string> refused;  // each line, without the request to type again
    bool file_fails;                   // from a file: the run ends with the first
  };
  const std::string ideographic_space = "\xe3\x80\x80";
  const std::string wang = "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e";  // 王小明
  const std::string rest = "0\n";
  for (const Case& c : std::vector<Case>{
           {"ideographic spaces between the fields of a record", scoresheet::run,
            "1\nS01" + ideographic_space + wang + ideographic_space + "\xef\xbc\x99\xef\xbc\x90 85 78 88\nS01 " + wang +
                " 90 85 78 88\n" + rest,
            "1\nS01 " + wang + " 90 85 78 88\n" + rest,
            {"expected the student number of student 1, got 'S01\xa1\xa1\xcd\xf5\xd0\xa1\xc3\xf7\xa1\xa1\xa3\xb9\xa3\xb0' "
            "(line 2); it holds an ideographic space (U+3000), which an input method's full-width mode types: put a "
            "half-width space between values"},
            false},
           {"a Chinese comma after the student number", scoresheet::run,
            "1\nS2\xef\xbc\x8c" "Li 5 6 7 8\nS2 Li 5 6 7 8\n" + rest, "1\nS2 Li 5 6 7 8\n" + rest,
            {"expected the student number of student 1, got 'S2\xa3\xac" "Li' (line 2); it holds '\xa3\xac' (U+FF0C), a "
            "Chinese separator: put a half-width space between values"},
            false},
           {"an enumeration comma in a name", scoresheet::run,
            "1\nS2 Li\xe3\x80\x81" "5 6 7 8 9\nLi 5 6 7 8\n" + rest, "1\nS2 Li 5 6 7 8\n" + rest,
            {"expected the name of student 1, got 'Li\xa1\xa2" "5' (line 2); it holds '\xa1\xa2' (U+3001), a Chinese "
            "separator: put a half-width space between values"},
            false},
           {"a Chinese semicolon and colon in a correction", scoresheet::run,
            "1\nS2 Li 5 6 7 8\n2\nS2\xef\xbc\x9bMath 9\nS2 Math\xef\xbc\x9a" "9\nMath 9\nS2 C 1\n",
            "1\nS2 Li 5 6 7 8\n2\nS2 Math 9\nS2 C 1\n",
            {"expected the student number of correction 1, got 'S2\xa3\xbbMath' (line 4); it holds '\xa3\xbb' (U+FF1B), "
             "a Chinese separator: put a half-width space between values",
             "expected the subject of correction 1, got 'Math\xa3\xba" "9' (line 5); it holds '\xa3\xba' (U+FF1A), a "
             "Chinese separator: put a half-width space between values"},
            false},
           {"full-width digits in a score", scoresheet::run,
            "1\nS2 Li \xef\xbc\x95 6 7 8\n5 6 7 8\n" + rest, "1\nS2 Li 5 6 7 8\n" + rest,
            {"expected the English score of student 1, a real number, got '\xa3\xb5' (line 2); it holds '\xa3\xb5' "
            "(U+FF15), a full-width digit: type the digits half-width, 0 to 9"},
            true},
           {"a Chinese full stop for the point", scoresheet::run,
            "1\nS2 Li 85\xe3\x80\x82" "5 6 7 8\n85.5 6 7 8\n" + rest, "1\nS2 Li 85.5 6 7 8\n" + rest,
            {"expected the English score of student 1, a real number, got '85\xa1\xa3" "5' (line 2); it holds '\xa1\xa3' "
            "(U+3002), which is no decimal point: type the point half-width, '.'"},
            true},
           {"a full-width point", scoresheet::run,
            "1\nS2 Li 85\xef\xbc\x8e" "5 6 7 8\n85.5 6 7 8\n" + rest, "1\nS2 Li 85.5 6 7 8\n" + rest,
            {"expected the English score of student 1, a real number, got '85\xa3\xae" "5' (line 2); it holds '\xa3\xae' "
            "(U+FF0E), which is no decimal point: type the point half-width, '.'"},
            true},
           {"a full-width minus in a pair", primesum::run, "\xef\xbc\x8d" "3 9\n-3 9\n0\n", "-3 9\n0\n",
            {"expected an integer from -2147483648 to 2147483647, got '\xa3\xad" "3' (line 1); it holds '\xa3\xad' "
            "(U+FF0D), a full-width sign: type the sign half-width, + or -"},
            true},
           {"a full-width plus and digits in a count", hexdigits::run, "\xef\xbc\x8b\xef\xbc\x91\n1\n26\n", "1\n26\n",
            {"expected the number of groups, an integer from -2147483648 to 2147483647, got '\xa3\xab\xa3\xb1' (line 1); "
            "it holds '\xa3\xab' (U+FF0B), a full-width sign: type the sign half-width, + or -"},
            true},
           {"an ideographic space between two numbers", hexdigits::run, "2\n26" + ideographic_space + "27\n26 27\n",
            "2\n26 27\n",
            {"expected an integer from -2147483648 to 4294967295, got '26\xa1\xa1" "27' (line 2); it holds an "
            "ideographic space (U+3000), which an input method's full-width mode types: put a half-width space "
            "between values"},
            true}}) {
    const Outcome mistyped = run_typed(c.program, c.mistyped);
    const Outcome right = run_typed(c.program, c.right);
    EXPECT_EQ(mistyped.status, 0) << c.what;
    std::string err;
    for (const std::string& line : c.refused) err += again(line);
    EXPECT_EQ(mistyped.err, err) << c.what;
    EXPECT_EQ(right.err, "") << c.what;
    EXPECT_EQ(mistyped.out, right.out) << c.what;
    // From a file, the same bytes in GBK.
    const auto gbk = console::system::gbk();
    ASSERT_NE(gbk, nullptr);
    std::string in_gbk;
    console::convert(console::Utf8(), *gbk, c.mistyped, in_gbk);
    const Outcome from_file = run_typed(c.program, in_gbk, true, /*typed_in=*/false);
    if (c.file_fails) {
      EXPECT_EQ(from_file.status, 1) << c.what;
      EXPECT_EQ(from_file.err, "test: " + c.refused.front() + "\n") << c.what;
    } else {
      // The text is read as it is: no line names it.
      EXPECT_EQ(from_file.err.find("holds"), std::string::npos) << c.what << ": " << from_file.err;
    }
  }
}

TEST(TypedPrograms, ANameKeepsEveryCharacterAnInputMethodTypesButTheSeparators) {
  // A middle dot, full-width letters and digits in a name, and a name whose
  // GBK bytes hold A1 A1 across two characters (啊 B0 A1, · A1 A4): kept,
  // typed as from a file, nothing refused.
  for (const std::string& name : {std::string("\xe4\xb9\xb0\xe4\xb9\xb0\xe6\x8f\x90\xc2\xb7\xe8\x89\xbe\xe5\x8a\x9b"),
                                  std::string("\xef\xbc\xa2\xef\xbd\x8f\xef\xbd\x82\xef\xbc\x99"),
                                  std::string("\xe5\x95\x8a\xc2\xb7")}) {
    const std::string text = "1\nS1 " + name + " 90 80 70 61\n1\nS1 C 50\n";
    const Outcome typed_in = run_typed(scoresheet::run, text);
    EXPECT_EQ(typed_in.status, 0) << name;
    EXPECT_EQ(typed_in.err, "") << name;
    const auto gbk = console::system::gbk();
    ASSERT_NE(gbk, nullptr);
    std::string in_gbk;
    console::convert(console::Utf8(), *gbk, text, in_gbk);
    EXPECT_EQ(typed_in.out, run_typed(scoresheet::run, in_gbk, true, /*typed_in=*/false).out) << name;
  }
}

TEST(Programs, AByteOrderMarkIsPassedOverByTheNumberReadersAndRefusedByScoresheet) {
  // A file saved as UTF-8 by Notepad, however the reads cut its mark:
  // primesum and hexdigits read the numbers after it, scoresheet stops with
  // the line that names it, capwords copies it.
  const std::string bom = "\xef\xbb\xbf";
  struct Case {
    console::Program program;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{primesum::run, "4 10\r\n3 9\n0\n"}, {hexdigits::run, "\n2\n26 -1\n"}}) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, SIZE_MAX}) {
      const std::string with_mark = bom + c.text;  // a source reads the text where it lies
      console::MemorySource plain(c.text, chunk);
      console::MemorySource marked(with_mark, chunk);
      console::StringSink plain_out;
      console::StringSink marked_out;
      EXPECT_EQ(console::run("test", plain, plain_out, c.program), 0);
      EXPECT_EQ(console::run("test", marked, marked_out, c.program), 0);
      EXPECT_FALSE(plain_out.text.empty());
      EXPECT_EQ(marked_out.text, plain_out.text) << c.text << " chunk " << chunk;
    }
  }
  const Outcome sheet = run_typed(scoresheet::run, bom + "1\nS1 Ann 90 80 70 61\n0\n", true, /*typed_in=*/false);
  EXPECT_EQ(sheet.status, 1);
  EXPECT_EQ(sheet.err,
            "test: the input starts with a UTF-8 byte-order mark (the bytes EF BB BF, which Notepad writes at the "
            "start of a file saved as UTF-8), but it is read as GBK: convert the file with "
            "sed '1s/^\\xEF\\xBB\\xBF//' CLASS | iconv -f UTF-8 -t GBK > CLASS.gbk (sed drops the mark, which iconv "
            "does not take), or save it in Notepad as ANSI\n");
  // The first prompt only: nothing of the class is read.
  EXPECT_EQ(sheet.out.find('\n'), std::string::npos);
  // The mark alone, and before white space, the same.
  EXPECT_EQ(run_typed(scoresheet::run, bom, true, false).err, sheet.err);
  EXPECT_EQ(run_typed(scoresheet::run, bom + "\n1 x", true, false).err, sheet.err);
  // capwords reads bytes, not numbers: the mark's are no letters, and are
  // dropped before the first word as any such byte is.
  const Outcome words = run_typed(capwords::run, bom + "ab cd\n", false, /*typed_in=*/false);
  EXPECT_EQ(words.out, "Ab Cd\n");
}

TEST(TypedPrograms, AByteOrderMarkTypedAtAUtf8TerminalIsPassedOverByEveryReader) {
  // Text pasted from a file saved as UTF-8 by Notepad, at a UTF-8 terminal:
  // the mark (U+FEFF, which GBK cannot hold) is passed over as from a file,
  // with the line typed and the values after it as typed without it, and
  // scoresheet too reads on: the terminal's text is converted, not read as
  // GBK. Anywhere else it is a character like any other GBK cannot hold.
  const std::string bom = "\xef\xbb\xbf";
  struct Case {
    console::Program program;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{primesum::run, "4 10\n3 9\n0\n"},
                                         {primesum::run, "\n4 10\n0\n"},
                                         {hexdigits::run, "2\n26 -1\n"},
                                         {scoresheet::run, "1\nS1 Ann 90 80 70 61\n0\n"}}) {
    const Outcome plain = run_typed(c.program, c.text);
    const Outcome marked = run_typed(c.program, bom + c.text);
    EXPECT_EQ(plain.err, "") << c.text;
    EXPECT_EQ(marked.status, 0) << c.text;
    EXPECT_EQ(marked.err, "") << c.text;
    EXPECT_EQ(marked.out, plain.out) << c.text;
  }
  // The line of a refusal counts from the line the mark is on.
  EXPECT_EQ(run_typed(primesum::run, bom + "\nx\n4 6\n0\n").err,
            again("expected an integer from -2147483648 to 2147483647, got 'x' (line 2)"));
  // Not at the very start: refused, as any such character is.
  EXPECT_NE(run_typed(primesum::run, "4 " + bom + "6\n4 6\n0\n").err, "");
}

TEST(Charset, ConvertKeepsOrEscapesWhatIsNoCharacterAndWritesWhatTheTargetCannotHoldAsItsCode) {
  const auto gbk = console::system::gbk();
  ASSERT_NE(gbk, nullptr);
  const console::Utf8 utf8;
  struct Case {
    const console::Charset& from;
    const console::Charset& to;
    std::string in;
    std::string kept;     // bytes that are no character as they are
    std::string escaped;  // and as their escapes
  };
  for (const Case& c : std::vector<Case>{
           {*gbk, utf8, "\xd5\xc5 x", "\xe5\xbc\xa0 x", "\xe5\xbc\xa0 x"},  // 张, then ASCII as it is
           {*gbk, utf8, "\xd5\xc5\xff", "\xe5\xbc\xa0\xff", "\xe5\xbc\xa0\\xFF"},  // a byte that is no GBK
           {*gbk, utf8, "a\xd5", "a\xd5", "a\\xD5"},  // a character cut short at the end
           {*gbk, utf8, "\x81" "0\x80", "\x81" "0\xe2\x82\xac", "\\x81" "0\xe2\x82\xac"},  // a lead byte alone; €
           {utf8, *gbk, "\xe5\xbc\xa0", "\xd5\xc5", "\xd5\xc5"},
           {utf8, *gbk, "1" + kEmoji + "2", "1U+1F6002", "1U+1F6002"},  // GBK has no place for it
           {utf8, *gbk, "\xc3(\xe5\xbc", "\xc3(\xe5\xbc", "\\xC3(\\xE5\\xBC"}}) {  // no UTF-8, and cut short
    std::string out = "kept ";
    console::convert(c.from, c.to, c.in, out);
    EXPECT_EQ(out, "kept " + c.kept) << c.in;
    out = "escaped ";
    console::convert(c.from, c.to, c.in, out, console::Stray::escaped);
    EXPECT_EQ(out, "escaped " + c.escaped) << c.in;
  }
}

TEST(Messages, QuoteTheProgramsTextInTheMessagesSetWhateverTheInput) {
  // Read from a file into a message set of its own (UTF-8, or GBK), a GBK
  // token is converted, a byte that is no GBK is named by its escape (in
  // GBK too, where a lone first byte would pair with the closing quote),
  // and UTF-8 text (a file written in UTF-8 by mistake) reads right and
  // says how the input is read. Without a set to convert into (the C
  // locale), every byte goes as it is.
  const std::string integer = "test: expected an integer from -2147483648 to 2147483647, got '";
  const std::string count = "test: expected the number of groups, an integer from -2147483648 to 2147483647, got '";
  const std::string number = "test: expected an integer from -2147483648 to 4294967295, got '";
  const std::string utf8_clause =
      ", which looks like UTF-8 text: the input is read as GBK (iconv -f UTF-8 -t GBK converts a UTF-8 file)";
  struct Case {
    console::Program program;
    std::string input;
    std::string in_utf8;  // the line in a UTF-8 message set
    std::string in_gbk;   // in a GBK one
    std::string as_is;    // and with no set of its own
  };
  const auto set = [](bool utf8) {
    return [utf8] {
      return utf8 ? std::unique_ptr<console::Charset>(std::make_unique<console::Utf8>()) : console::system::gbk();
    };
  };
  for (const Case& c : std::vector<Case>{
           {scoresheet::run, "1\nS1 \xd5\xc5 x\n",
            "test: expected the English score of student 1, a real number, got 'x' (line 2)\n",
            "test: expected the English score of student 1, a real number, got 'x' (line 2)\n",
            "test: expected the English score of student 1, a real number, got 'x' (line 2)\n"},
           {primesum::run, "\xd5\xc5\xc8\xfd\xff 1\n", integer + "\xe5\xbc\xa0\xe4\xb8\x89\\xFF' (line 1)\n",
            integer + "\xd5\xc5\xc8\xfd\\xFF' (line 1)\n", integer + "\xd5\xc5\xc8\xfd\xff' (line 1)\n"},
           // 0x80 is the euro sign to the C library's GBK.
           {hexdigits::run, "3\n1 2 \xff\x80\n", number + "\\xFF\xe2\x82\xac' (line 2)\n",
            number + "\\xFF\x80' (line 2)\n", number + "\xff\x80' (line 2)\n"},
           {hexdigits::run, "12\xc4 1\n", count + "12\\xC4' (line 1)\n", count + "12\\xC4' (line 1)\n",
            count + "12\xc4' (line 1)\n"},
           // 十 in GBK, whose bytes are UTF-8 too (U+02AE): read as GBK.
           {primesum::run, "4 \xca\xae\n", integer + "\xe5\x8d\x81' (line 1)\n", integer + "\xca\xae' (line 1)\n",
            integer + "\xca\xae' (line 1)\n"},
           {primesum::run, kUtf8, integer + "\xe5\xbc\xa0\xe4\xb8\x89\xe4\xb8\xb0' (line 1)" + utf8_clause + "\n",
            integer + "\xd5\xc5\xc8\xfd\xb7\xe1' (line 1)" + utf8_clause + "\n",
            integer + "\xe5\xbc\xa0\xe4\xb8\x89\xe4\xb8\xb0' (line 1)" + utf8_clause + "\n"},
       }) {
    console::use_messages({nullptr, set(true), [] { return console::system::gbk(); }});
    const Outcome in_utf8 = run_typed(c.program, c.input, true, false);
    console::use_messages({nullptr, set(false), [] { return console::system::gbk(); }});
    const Outcome in_gbk = run_typed(c.program, c.input, true, false);
    console::use_messages({});
    EXPECT_EQ(in_utf8.err, c.in_utf8) << c.input;
    EXPECT_EQ(in_gbk.err, c.in_gbk) << c.input;
    const Outcome as_is = run_typed(c.program, c.input, true, false);
    EXPECT_EQ(as_is.err, c.as_is) << c.input;
  }
  // With no GBK converter to read the text with, or no set to write it in
  // (memory ran out making them), all that is not ASCII is named by its
  // escapes.
  for (const bool no_set : {false, true}) {
    console::use_messages({nullptr,
                           [no_set] {
                             return no_set ? std::unique_ptr<console::Charset>()
                                           : std::unique_ptr<console::Charset>(std::make_unique<console::Utf8>());
                           },
                           [no_set] { return no_set ? console::system::gbk() : std::unique_ptr<console::Charset>(); }});
    const Outcome unread = run_typed(primesum::run, "x\xd5\xc5\xc4 1\n", true, false);
    console::use_messages({});
    EXPECT_EQ(unread.err, integer + "x\\xD5\\xC5\\xC4' (line 1)\n") << "no set " << no_set;
  }
}

TEST(Messages, QuoteAnArgumentAsTextOfTheMessagesSet) {
  // A command line is in the locale's set already: its characters stay as
  // they are, and a byte that is none of that set goes by its escape, as a
  // control byte does; in the C locale every other byte goes as it is.
  enum class Set { none, utf8, gbk, unmade };
  struct Case {
    Set set;
    std::string argument;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {Set::none, "a\xff\x1b" "b", "a\xff\\x1Bb"},
      {Set::none, "\xd5\xc5\xc4", "\xd5\xc5\xc4"},
      {Set::utf8, "a\xff\x1b" "b", "a\\xFF\\x1Bb"},
      {Set::utf8, "\xe5\xbc\xa0\xc4", "\xe5\xbc\xa0\\xC4"},
      {Set::utf8, "\xd5\xc5\xc4", "\\xD5\\xC5\\xC4"},
      {Set::gbk, "a\xff" "b", "a\\xFFb"},
      {Set::gbk, "\xd5\xc5\xc4", "\xd5\xc5\\xC4"},
      {Set::gbk, "\x81" "A\x81", "\x81" "A\\x81"},  // a second byte may be a letter
      {Set::unmade, "\xd5\xc5" "b", "\\xD5\\xC5b"},  // memory ran out making the set
  };
  for (const Case& c : cases) {
    console::MessageSetup setup;
    if (c.set != Set::none) {
      setup.make_set = [set = c.set]() -> std::unique_ptr<console::Charset> {
        if (set == Set::utf8) return std::make_unique<console::Utf8>();
        if (set == Set::gbk) return console::system::gbk();
        return nullptr;
      };
      setup.make_gbk = [] { return console::system::gbk(); };
    }
    console::use_messages(std::move(setup));
    const std::vector<std::string_view> arguments = {c.argument};
    const auto [what, pointer] = console::refusal(console::read_arguments(arguments, false), c.argument);
    console::use_messages({});
    EXPECT_EQ(what, "extra operand '" + c.shown + "'") << c.argument;
    EXPECT_EQ(pointer, "Try '" + c.shown + " --help' for more information.") << c.argument;
  }
}

TEST(Messages, ANameFromAUtf8ClassFileIsRefusedSayingTheInputIsReadAsGbk) {
  // Thirteen Chinese characters: 26 bytes in GBK, taken; 39 in UTF-8, over
  // the 31 a name holds, and the line says why a name that short is refused.
  std::string utf8_name;
  std::string gbk_name;
  for (int i = 0; i < 13; ++i) {
    utf8_name += "\xe4\xb8\x80";  // 一
    gbk_name += "\xd2\xbb";
  }
  const Outcome gbk = run_typed(scoresheet::run, "1\nS1 " + gbk_name + " 90 80 70 61\n0\n", true, false);
  EXPECT_EQ(gbk.status, 0);
  EXPECT_EQ(gbk.err, "");
  const Outcome utf8 = run_typed(scoresheet::run, "1\nS1 " + utf8_name + " 90 80 70 61\n0\n", true, false);
  EXPECT_EQ(utf8.status, 1);
  EXPECT_EQ(utf8.err,
            "test: expected the name of student 1 of at most 31 bytes (15 Chinese characters), got '" + utf8_name +
                "' (line 2), which looks like UTF-8 text: the input is read as GBK (iconv -f UTF-8 -t GBK converts "
                "a UTF-8 file)\n");
  // Typed at a UTF-8 terminal, the same name is converted to GBK and taken.
  const Outcome typed_in = run_typed(scoresheet::run, "1\nS1 " + utf8_name + " 90 80 70 61\n0\n");
  EXPECT_EQ(typed_in.status, 0);
  EXPECT_EQ(typed_in.err, "");
}

TEST(Messages, AreTranslatedWholeWithTheirPartsInTheTranslationsOrder) {
  // A catalogue that puts the parts the other way round, as a translator
  // may: "%2$s" and "%1$s" take them where the language wants them.
  static const auto translate = [](const char* message) -> const char* {
    if (std::string_view(message) == "%s, got '%s' (line %s)") return "line %3$s: '%2$s' is not %1$s";
    if (std::string_view(message) == "expected the second number of the pair") return "the second number";
    if (std::string_view(message) == "%s, got end of input (line %s)") return "line %2$s ends before %1$s (100%%)";
    return message;
  };
  console::use_messages({+translate, nullptr, nullptr});
  const Outcome bad = run_typed(primesum::run, "4 x\n", true, false);
  EXPECT_EQ(bad.err, "test: line 1: 'x' is not expected an integer from -2147483648 to 2147483647\n");
  const Outcome short_pair = run_typed(primesum::run, "4\n", true, false);
  EXPECT_EQ(short_pair.err, "test: line 1 ends before the second number (100%)\n");
  console::use_messages({});
  EXPECT_EQ(console::format("%s and %s, %2$s again, %% and %q", {"a", "b"}), "a and b, b again, % and %q");
}

}  // namespace
