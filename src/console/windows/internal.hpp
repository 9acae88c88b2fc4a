// What the files of the Windows side share among themselves: the console,
// the code pages and the system's error texts (windows/console.cpp,
// windows/charset.cpp, windows/messages.cpp). Not for the programs.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace console::system {

/// GBK's code page.
inline constexpr UINT kGbk = 936;

/// UTF-16 as UTF-8.
std::string utf8_of(const wchar_t* wide, std::size_t units);

/// The system's text for an error code, in the user's language, as UTF-8.
std::string error_text(DWORD code);

/// Whether `handle` is a console.
bool is_console(HANDLE handle);

/// Writes UTF-8 text to a console as characters.
void write_console_utf8(HANDLE handle, std::string_view utf8);

/// Whether standard output and standard error are both the console.
bool one_screen();

/// A message, put together in UTF-8, in the ANSI code page, for a file or
/// a pipe.
std::string in_ansi_code_page(std::string_view utf8);

/// Whether the code page `page` holds every character of UTF-8 `text`.
bool page_holds(UINT page, std::string_view text);

}  // namespace console::system
