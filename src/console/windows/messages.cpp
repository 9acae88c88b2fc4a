// The Windows side's messages: the user's interface language, the Chinese
// catalogue built into the program, and the system's error texts.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "console/charset.hpp"
#include "console/messages.hpp"
#include "console/system.hpp"
#include "console/windows/internal.hpp"

namespace console::system {
namespace {

// The system's text for `code` in `language`, as UTF-8, without the final
// period and line end; nothing where the system has none.
std::string system_text(DWORD code, LANGID language) {
  wchar_t buffer[512];
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, language,
                             buffer, 512, nullptr);
  while (n > 0 && (buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n' || buffer[n - 1] == L' ' ||
                   buffer[n - 1] == L'.' || buffer[n - 1] == 0x3002)) {  // the ideographic full stop too
    --n;
  }
  return utf8_of(buffer, n);
}

}  // namespace

// The system's text for an error code, in the user's language, as UTF-8
// (the set messages are put together in here). Error lines go to standard
// error: where that is not a console, they are written in the ANSI code
// page, and a text it cannot hold (a Chinese one over code page 1252) is
// taken in English, or else named by its number, never written as a row
// of character codes.
std::string error_text(DWORD code) {
  std::string text = system_text(code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
  if (!text.empty() && !is_console(::GetStdHandle(STD_ERROR_HANDLE)) && !page_holds(::GetACP(), text)) {
    text = system_text(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  }
  if (text.empty()) return format(_("error %s"), {std::to_string(code)});
  return text;
}

// The Chinese catalogue, generated from po/zh_CN.po (catalogue_zh_CN.cpp).
extern const Translation kChinese[];

namespace {

const char* in_chinese(const char* message) {
  for (const Translation* entry = kChinese; entry->message != nullptr; ++entry) {
    if (std::strcmp(entry->message, message) == 0) return entry->translated;
  }
  return message;
}

// Whether the code page `page` holds every character of the Chinese
// catalogue, so that any message written in it reads right. Code page 936
// does (po/catalogue.sh checks every translation against GBK), and so do
// GB 18030 and UTF-8; a Western page (1252) holds none, the Traditional
// Chinese one (950) only some.
bool holds_chinese(UINT page) {
  constexpr UINT kGb18030 = 54936;
  if (page == kGbk || page == kGb18030 || page == CP_UTF8) return true;
  for (const Translation* entry = kChinese; entry->message != nullptr; ++entry) {
    if (!page_holds(page, entry->translated)) return false;
  }
  return true;
}

}  // namespace

void prepare_messages(bool to_output) {
  // Messages are put together in UTF-8, so the programs' GBK text is
  // converted into it; each is written as characters to a console and in
  // the ANSI code page elsewhere.
  MessageSetup setup{nullptr, [] { return std::unique_ptr<Charset>(std::make_unique<Utf8>()); }, [] { return gbk(); }};
  // The language is the user's interface language: Chinese for China and
  // Singapore, English otherwise. Chinese only where it can be read: at a
  // console, which shows every character, or in an ANSI code page that
  // holds the catalogue. A Chinese interface over code page 1252 (a common
  // set-up) gets English in a file or a pipe, not a row of codes. The
  // choice is made once for the run, by where its messages go.
  const LANGID language = ::GetUserDefaultUILanguage();
  if (language == 0x0804 || language == 0x1004) {
    const HANDLE messages = ::GetStdHandle(to_output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (is_console(messages) || holds_chinese(::GetACP())) setup.translate = in_chinese;
  }
  use_messages(std::move(setup));
}

}  // namespace console::system
