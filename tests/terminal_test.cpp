// Typed text converted to GBK and GBK shown at a UTF-8 terminal: through
// the platform's own GBK converter and the console layer's streams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/charset.hpp"
#include "console/failure.hpp"
#include "console/input.hpp"
#include "console/system.hpp"
#include "console/terminal.hpp"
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

TEST(Terminal, BytesThatAreNoTextPassAsTheyAre) {
  const auto terminal = utf8_terminal();
  struct Case {
    std::string in;
    std::string gbk;
  };
  for (const Case& c : std::vector<Case>{
           {"a\x80z", "a\x80z"},                  // a stray continuation byte
           {"\xc3(", "\xc3("},                    // a lead byte without its continuation
           {"ab\xe4\xb8", "ab\xe4\xb8"},          // cut short by the end of the input
           {"\xed\xa0\x80", "\xed\xa0\x80"},      // a surrogate's encoding
           {"\x1a\r\n", "\x1a\r\n"}}) {           // control bytes are ASCII
    EXPECT_EQ(typed(*terminal, c.in, 64, 1), c.gbk) << c.in;
  }
  // GBK's bytes that are no GBK character are shown as they are too.
  EXPECT_EQ(shown(*terminal, "x\xffy\xd5", 1), "x\xffy\xd5");
}

TEST(Terminal, ACharacterGbkCannotHoldIsMarkedShownAsTypedAndCodedElsewhere) {
  const auto terminal = utf8_terminal();
  const std::string gbk = typed(*terminal, "1" + kEmoji + "2", 64, 1);
  ASSERT_EQ(gbk.size(), 4u) << "one digit, the two bytes of the mark, one digit";
  EXPECT_EQ(gbk[0], '1');
  EXPECT_EQ(terminal->lost_at(gbk.substr(1)), 2u);
  EXPECT_EQ(gbk[3], '2');
  EXPECT_EQ(shown(*terminal, gbk, 1), "1" + kEmoji + "2");
  EXPECT_EQ(terminal->codes_for_lost(gbk), "1U+1F6002");
  // A character the C library's converter would turn into nothing (a tag)
  // is lost as well, never dropped without a word.
  const std::string tag = "\xf3\xa0\x81\xa0";  // U+E0060
  const std::string tagged = typed(*terminal, "x" + tag, 64, 64);
  EXPECT_EQ(terminal->lost_at(tagged.substr(1)), 2u);
  EXPECT_EQ(shown(*terminal, tagged, 64), "x" + tag);
  // Left out by a program that keeps no text of its own.
  EXPECT_EQ(typed(*terminal, "a" + kEmoji + "b", 64, 1, /*mark_lost=*/false), "ab");
  // A raw 0xff byte cannot pass for a mark: it is a mark of its own.
  const std::string raw = typed(*terminal, "\xff", 64, 64);
  EXPECT_EQ(terminal->lost_at(raw), 2u);
  EXPECT_EQ(shown(*terminal, raw, 64), "\xff");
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
  EXPECT_EQ(console::quote(token), "'1" + gbk.substr(1, 38) + "...'");
  // A mark is never split either.
  std::string marked = std::string(39, 'x') + typed(*terminal, kEmoji, 64, 64);
  EXPECT_EQ(console::quote({marked, false, 1}), "'" + std::string(39, 'x') + "...'");
}

TEST(Terminal, ATokenFromAFileIsCutBetweenWholeUtf8CharactersWhenItIsUtf8) {
  // No terminal: read from a file, the bytes are shown as they are.
  std::string text = "1";
  for (int i = 0; i < 14; ++i) text += "\xe4\xb8\x80";  // 43 bytes
  EXPECT_EQ(console::quote({text, false, 1}), "'" + text.substr(0, 40) + "...'");
  std::string odd = "12";
  for (int i = 0; i < 14; ++i) odd += "\xe4\xb8\x80";  // 44 bytes: the 40th is inside a character
  EXPECT_EQ(console::quote({odd, false, 1}), "'" + odd.substr(0, 38) + "...'");
}

}  // namespace
