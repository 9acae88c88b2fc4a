// The Windows side's console, read and written as characters (UTF-16 at
// the console, UTF-8 here).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.hpp"
#include "console/messages.hpp"
#include "console/output.hpp"
#include "console/screen.hpp"
#include "console/windows/internal.hpp"
#include "console/windows/windows.hpp"

namespace console::system {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// Writes UTF-8 text to a console as characters.
void write_console_utf8(HANDLE handle, std::string_view utf8) {
  if (utf8.empty()) return;
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::vector<wchar_t> wide(static_cast<std::size_t>(length));
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  for (std::size_t done = 0; done < wide.size();) {
    DWORD n = 0;
    if (!::WriteConsoleW(handle, wide.data() + done, static_cast<DWORD>(wide.size() - done), &n, nullptr)) {
      throw WriteError(error_text(::GetLastError()));
    }
    if (n == 0) throw WriteError(_("the console takes no characters"));
    done += n;
  }
}

// Whether standard output and standard error are both the console, whose
// screen (console/screen.hpp) a message starts on a line of its own on.
bool one_screen() {
  return is_console(::GetStdHandle(STD_OUTPUT_HANDLE)) && is_console(::GetStdHandle(STD_ERROR_HANDLE));
}

namespace {

// Whether the console shows what is typed there (its echo input mode).
bool echoes(HANDLE console) {
  DWORD mode = 0;
  return ::GetConsoleMode(console, &mode) != 0 && (mode & ENABLE_ECHO_INPUT) != 0;
}

// The console read as characters, and noted on the screen where it is one
// and shows what is typed.
std::unique_ptr<Source> console_source(HANDLE handle, windows::ReadConsoleCall call) {
  std::unique_ptr<Source> source = std::make_unique<windows::ConsoleSource>(handle, call);
  if (one_screen() && echoes(handle)) source = std::make_unique<EchoedSource>(std::move(source));
  return source;
}

}  // namespace

}  // namespace console::system

namespace console::windows {

namespace {

BOOL read_console(HANDLE console, wchar_t* buffer, DWORD size, DWORD* read) {
  return ::ReadConsoleW(console, buffer, size, read, nullptr);
}

}  // namespace

TypedConsole::TypedConsole(HANDLE handle, Terminal& terminal, bool mark_lost, ReadConsoleCall call)
    : typed_(system::console_source(handle, call), terminal, mark_lost), text_(typed_) {}

ConsoleSource::ConsoleSource(HANDLE handle, ReadConsoleCall call)
    : handle_(handle), call_(call != nullptr ? call : read_console) {}

std::size_t ConsoleSource::read(char* buffer, std::size_t size) {
  while (at_ == ready_.size()) {
    ready_.clear();
    at_ = 0;
    wchar_t wide[1024];
    std::size_t units = 0;
    if (high_ != 0) wide[units++] = high_;
    high_ = 0;
    DWORD n = 0;
    const auto asked = static_cast<DWORD>(1024 - units);
    ::SetLastError(ERROR_SUCCESS);
    if (!call_(handle_, wide + units, asked, &n)) {
      throw Failure(format(_("read error: %s"), {system::error_text(::GetLastError())}));
    }
    // Ctrl-C ends a read with nothing read, and says so: not the end of
    // the input. The read is made again while Ctrl-C ends the program.
    if (n == 0 && ::GetLastError() == ERROR_OPERATION_ABORTED) {
      if (units != 0) high_ = wide[0];
      continue;
    }
    if (n == 0 && units == 0) return 0;
    units += n;
    // A read that filled the buffer and did not end the line leaves the
    // rest of it in the console for the next.
    open_line_ = n == asked && wide[units - 1] != L'\n';
    // A pair of surrogates split between two reads is kept whole.
    if (n != 0 && wide[units - 1] >= 0xd800 && wide[units - 1] <= 0xdbff) high_ = wide[--units];
    if (units == 0) continue;
    ready_ = system::utf8_of(wide, units);
  }
  const std::size_t n = std::min(size, ready_.size() - at_);
  std::memcpy(buffer, ready_.data() + at_, n);
  at_ += n;
  return n;
}

}  // namespace console::windows
