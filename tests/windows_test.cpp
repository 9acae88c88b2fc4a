// The Windows side of the console layer, run under Wine: the console read
// over a stub, pipes, and reading ahead from a file on disk.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "console/charset.hpp"
#include "console/input.hpp"
#include "console/program.hpp"
#include "console/system.hpp"
#include "console/terminal.hpp"
#include "console/windows/windows.hpp"
#include "hexdigits/hexdigits.hpp"
#include "primesum/primesum.hpp"
#include "scoresheet/scoresheet.hpp"

namespace {

// What the stub console's reads give, in turn: the characters of a read,
// or a read that Ctrl-C cut short (success, nothing read, and the error
// ERROR_OPERATION_ABORTED).
struct ConsoleRead {
  std::wstring typed;
  bool interrupted = false;
};
std::deque<ConsoleRead> console_reads;

BOOL stub_console(HANDLE, wchar_t* buffer, DWORD size, DWORD* read) {
  *read = 0;
  if (console_reads.empty()) return TRUE;  // the end of the input
  const ConsoleRead next = console_reads.front();
  console_reads.pop_front();
  if (next.interrupted) {
    ::SetLastError(ERROR_OPERATION_ABORTED);
    return TRUE;
  }
  // As a console does, what does not fit is kept for the next read.
  const std::size_t n = std::min<std::size_t>(size, next.typed.size());
  std::memcpy(buffer, next.typed.data(), n * sizeof(wchar_t));
  *read = static_cast<DWORD>(n);
  if (n < next.typed.size()) console_reads.push_front({next.typed.substr(n)});
  return TRUE;
}

std::string read_all(console::Source& source) {
  std::string all;
  char buffer[64];
  for (std::size_t n; (n = source.read(buffer, sizeof buffer)) != 0;) all.append(buffer, n);
  return all;
}

TEST(ConsoleSource, AReadInterruptedByCtrlCIsNotTheEndOfTheInput) {
  // Ctrl-C before anything is typed, and again between a surrogate pair's
  // halves: neither ends the input, and nothing typed is lost.
  const auto units = [](std::initializer_list<unsigned> codes) {
    std::wstring text;
    for (const unsigned code : codes) text.push_back(static_cast<wchar_t>(code));
    return text;
  };
  console_reads = {{{}, true}, {units({'1', '2', ' ', 0xd83d}), false}, {{}, true}, {units({0xde00, ' ', '3', '\r', '\n'}), false}};
  console::windows::ConsoleSource source(nullptr, stub_console);
  EXPECT_EQ(read_all(source), "12 \xf0\x9f\x98\x80 3\r\n");
  EXPECT_TRUE(console_reads.empty());
}

TEST(TypedConsole, AMistypedValueIsAskedForAgainAndCtrlZStillEndsTheRun) {
  // Typed at the console, a line a read: a score that does not read is
  // named and asked for again, the rest of its line dropped; Ctrl-Z and
  // Enter, typed then, end the input, and the run with its line.
  static std::string lines;
  lines.clear();
  const auto previous = console::set_error_lines([](std::string_view line) { (lines += line) += '\n'; });
  console::Terminal terminal(std::make_unique<console::Utf8>(), console::system::gbk());
  const auto run = [&terminal](std::initializer_list<ConsoleRead> reads) {
    console_reads = reads;
    console::windows::TypedConsole source(nullptr, terminal, true, stub_console);
    console::StringSink sink;
    return console::run("test", source, sink, scoresheet::run);
  };
  EXPECT_EQ(run({{L"1\r\n"}, {L"S1 Ann 9o 80 70 61\r\n"}, {L"90 80 70 61\r\n"}, {L"0\r\n"}}), 0);
  EXPECT_EQ(lines,
            "test: expected the English score of student 1, a real number, got '9o' (line 2); type again from that "
            "value on\n");
  lines.clear();
  EXPECT_EQ(run({{L"1\r\n"}, {L"S1 Ann 9o 80 70 61\r\n"}, {L"\x1a\r\n"}}), 1);
  EXPECT_EQ(lines,
            "test: expected the English score of student 1, a real number, got '9o' (line 2); type again from that "
            "value on\n"
            "test: expected the English score of student 1, got end of input (line 2)\n");
  console::set_error_lines(previous);
}

TEST(TypedConsole, TheRestOfALineLongerThanAConsoleReadIsDroppedWithTheMistake) {
  // A console hands a line longer than its read (1024 units) over in
  // several reads. A mistake in the first of them drops the whole rest of
  // the line, however many reads it takes, and nothing typed after it: the
  // tables are those of the right typing, and one line asked again. Each
  // line is cut where it matters: at the mistake's end, between the CR and
  // the LF, between the halves of a surrogate pair.
  static std::string lines;
  const auto previous = console::set_error_lines([](std::string_view line) { (lines += line) += '\n'; });
  console::Terminal terminal(std::make_unique<console::Utf8>(), console::system::gbk());
  const auto run = [&terminal](std::initializer_list<ConsoleRead> reads, std::string& out) {
    console_reads = reads;
    console::windows::TypedConsole source(nullptr, terminal, true, stub_console);
    console::StringSink sink;
    const int status = console::run("test", source, sink, scoresheet::run);
    out = sink.text;
    return status;
  };
  std::string right;
  ASSERT_EQ(run({{L"1\r\n"}, {L"S1 Ann 90 80 70 61\r\n"}, {L"0\r\n"}}, right), 0);
  const std::wstring mistake = L"S1 Ann 9o";
  const struct {
    const char* what;
    std::wstring line;  // typed with the mistake, then Enter
  } cases[] = {
      {"blanks to the third read", mistake + std::wstring(2500, L' ') + L"80 70 61\r\n"},
      {"CR and LF in two reads", mistake + std::wstring(1024 - 1 - mistake.size(), L' ') + L"\r\n"},
      {"a pair of surrogates in two reads",
       mistake + std::wstring(1024 - 1 - mistake.size(), L' ') + L"\xd83d\xde00 80 70 61\r\n"},
      {"the mistake at the read's end", std::wstring(1024 - mistake.size(), L' ') + mistake + L" 80 70 61\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lines.clear();
    std::string out;
    EXPECT_EQ(run({{L"1\r\n"}, {c.line}, {L"90 80 70 61\r\n"}, {L"0\r\n"}}, out), 0);
    EXPECT_EQ(out, right);
    EXPECT_EQ(lines,
              "test: expected the English score of student 1, a real number, got '9o' (line 2); type again from "
              "that value on\n");
  }
  console::set_error_lines(previous);
}

TEST(TypedConsole, ARunThatEndsInsideALineLongerThanAReadTakesTheRestOfIt) {
  // The line a run ends in, typed whole (Enter pressed) but longer than a
  // console read, is the program's: what it does not use is taken from
  // the console with it, not left there for the shell (cmd.exe would run
  // it as a command). The line typed after it is left.
  const auto padded = [](std::wstring text, std::size_t units) {
    text.resize(units, L' ');
    return text;
  };
  std::wstring numbers;
  for (int i = 1; numbers.size() < 2500; ++i) numbers += std::to_wstring(i) + L' ';
  const struct {
    const char* what;
    console::Program program;
    std::wstring first;  // a line of its own, before
    std::wstring line;   // the line the run ends in, then Enter
  } cases[] = {
      {"hexdigits, numbers past its count", hexdigits::run, L"1\r\n", numbers},
      {"primesum, a pair of 0 then more", primesum::run, L"4 6\r\n", padded(L"0 0", 3000) + L"8 10"},
      {"CR and LF in two reads", primesum::run, L"4 6\r\n", padded(L"0 0", 1023)},
      {"scoresheet, no correction", scoresheet::run, L"1\r\n", L"S1 Ann 90 80 70 61 0" + padded(L"", 1500) + L"S1"},
  };
  console::Terminal terminal(std::make_unique<console::Utf8>(), console::system::gbk());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    console_reads = {{c.first}, {c.line + L"\r\n"}, {L"dir\r\n"}};
    console::windows::TypedConsole source(nullptr, terminal, true, stub_console);
    console::StringSink sink;
    EXPECT_EQ(console::run("test", source, sink, c.program), 0);
    std::wstring left;
    for (const ConsoleRead& read : console_reads) left += read.typed;
    EXPECT_TRUE(left == L"dir\r\n") << left.size() << " units left in the console";
  }
}

TEST(Arguments, AreReadInTheAnsiCodePageACharacterAtATime) {
  // The C runtime hands the arguments over in the ANSI code page: GBK on a
  // Chinese Windows, 1252 on a Western one, UTF-8 where Windows is set to
  // use it for every language; each is read into the UTF-8 of messages.
  struct Case {
    UINT page;
    std::string_view given;
    std::string_view utf8;
  };
  const Case cases[] = {
      {936, "/\xd5\xc5\xc8\xfd", "/\u5f20\u4e09"},
      {1252, "caf\xe9", "caf\u00e9"},
      {65001, "/\xe5\xbc\xa0\xe4\xb8\x89", "/\u5f20\u4e09"},
      {65001, "\xf0\x9f\x98\x80 \xc3\xa9", "\U0001f600 \u00e9"},
  };
  for (const Case& c : cases) {
    std::string utf8;
    console::convert(*console::windows::ansi_code_page(c.page), console::Utf8(), c.given, utf8,
                     console::Stray::escaped);
    EXPECT_EQ(utf8, c.utf8) << "code page " << c.page;
  }
}

TEST(HandleSource, APipeMayWaitOnlyWhileNothingIsInItAndItsWriterIsThere) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  console::windows::HandleSource source(read_end);
  EXPECT_TRUE(source.may_wait());
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(write_end, "4 6\n", 4, &written, nullptr));
  EXPECT_FALSE(source.may_wait());
  char buffer[16];
  EXPECT_EQ(source.read(buffer, sizeof buffer), 4u);
  EXPECT_TRUE(source.may_wait());
  ::CloseHandle(write_end);
  EXPECT_FALSE(source.may_wait());  // the end is there to be read
  EXPECT_EQ(source.read(buffer, sizeof buffer), 0u);
  ::CloseHandle(read_end);
}

TEST(StandardInput, AFileOnDiskIsReadAheadOnAThreadOfItsOwn) {
  // Standard input a file of 3 MB with CR LF line ends, read as a text
  // stream: once the first megabyte is read, the rest is read ahead, and
  // the bytes are the file's with each CR LF an LF.
  char directory[MAX_PATH];
  char path[MAX_PATH];
  ASSERT_NE(::GetTempPathA(MAX_PATH, directory), 0u);
  ASSERT_NE(::GetTempFileNameA(directory, "ct", 0, path), 0u);
  std::string text;
  std::string expected;
  for (int i = 0; text.size() < (3u << 20); ++i) {
    text += std::to_string(i) + "\r\n";
    expected += std::to_string(i) + "\n";
  }
  {
    const HANDLE file = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    ::CloseHandle(file);
  }
  const HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE saved = ::GetStdHandle(STD_INPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, file);
  {
    const auto source = console::system::standard_input(nullptr, true);
    if (source->read_ahead_after() == console::Source::kNever) {
      ::SetStdHandle(STD_INPUT_HANDLE, saved);
      ::CloseHandle(file);
      ::DeleteFileA(path);
      GTEST_SKIP() << "one processor: nothing is read ahead";
    }
    EXPECT_FALSE(source->may_wait());
    console::Input in(*source);
    std::string seen;
    for (auto bytes = in.block(); !bytes.empty(); bytes = in.block()) seen.append(bytes.data(), bytes.size());
    EXPECT_TRUE(in.reading_ahead());
    EXPECT_EQ(seen, expected);
  }
  ::SetStdHandle(STD_INPUT_HANDLE, saved);
  ::CloseHandle(file);
  ::DeleteFileA(path);
}

}  // namespace
