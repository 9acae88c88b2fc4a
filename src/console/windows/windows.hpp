// Windows handles and consoles as sources, declared here so tests can drive
// them directly (over a stub of the console's read, or over a pipe).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "console/charset.hpp"
#include "console/input.hpp"
#include "console/terminal.hpp"
#include "console/text.hpp"

namespace console::windows {

/// The ANSI code page `page` (GetACP's) as a character set: the set the C
/// runtime hands the arguments over in.
std::unique_ptr<Charset> ansi_code_page(UINT page);

/// The console read a ConsoleSource calls: ReadConsoleW, or a stub in tests.
using ReadConsoleCall = BOOL (*)(HANDLE console, wchar_t* buffer, DWORD size, DWORD* read);

/// A console read as characters and handed on as UTF-8. A pair of
/// surrogates split between two reads is kept whole. A read that Ctrl-C
/// interrupted is not the end of the input: it is read again, while Ctrl-C
/// ends the program as it does.
class ConsoleSource : public Source {
 public:
  explicit ConsoleSource(HANDLE handle, ReadConsoleCall call = nullptr);
  std::size_t read(char* buffer, std::size_t size) override;
  bool typed() const override { return true; }
  /// A read that filled its buffer without the line's end leaves the rest
  /// of the line (typed whole before the console hands any of it over)
  /// for the next.
  bool line_goes_on() const override { return at_ != ready_.size() || high_ != 0 || open_line_; }

 private:
  HANDLE handle_;
  ReadConsoleCall call_;
  bool open_line_ = false;  // the last console read stopped inside a line
  wchar_t high_ = 0;
  std::string ready_;
  std::size_t at_ = 0;
};

/// A console typed at: read as characters (ConsoleSource, over `call`),
/// converted to GBK at `terminal` (lost characters marked when
/// `mark_lost`), and read as a text stream, so Ctrl-Z ends the input.
class TypedConsole : public Source {
 public:
  TypedConsole(HANDLE handle, Terminal& terminal, bool mark_lost, ReadConsoleCall call = nullptr);
  std::size_t read(char* buffer, std::size_t size) override { return text_.read(buffer, size); }
  bool marks_lost() const override { return typed_.marks_lost(); }
  bool typed() const override { return true; }
  bool line_goes_on() const override { return text_.line_goes_on(); }

 private:
  TypedSource typed_;
  TextSource text_;
};

/// Reads a handle: a file, a pipe or a console. A pipe whose writer has
/// gone is the end of the input. A file on disk can seek, its offsets
/// counted from where its file pointer stands now.
class HandleSource : public Source {
 public:
  explicit HandleSource(HANDLE handle);
  std::size_t read(char* buffer, std::size_t size) override;
  /// A file on disk never waits; a pipe only when nothing is in it (and
  /// its writer is still there); anything else may.
  bool may_wait() override;
  std::uint64_t read_ahead_after() const override { return ahead_after_; }
  bool seekable() const override { return seekable_; }
  /// Sets the handle's file pointer (SetFilePointerEx).
  void seek(std::uint64_t offset) override;

 private:
  HANDLE handle_;
  DWORD type_;
  std::uint64_t ahead_after_;
  bool seekable_ = false;
  std::uint64_t start_ = 0;  // the file pointer the source's offset 0 is
};

}  // namespace console::windows
