// The Windows side's character sets: the code pages, GBK (936) and the
// ANSI code page, a character at a time.
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "console/charset.hpp"
#include "console/system.hpp"
#include "console/windows/internal.hpp"
#include "console/windows/windows.hpp"

namespace console::system {

// UTF-16 as UTF-8.
std::string utf8_of(const wchar_t* wide, std::size_t units) {
  if (units == 0) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

namespace {

// A Windows code page, a character at a time: GBK (936), or the ANSI code
// page messages are written in where they are not written as characters.
class CodePage : public Charset {
 public:
  explicit CodePage(UINT page) : page_(page) {}

  Decoded decode(std::string_view bytes) const override {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first < 0x80) return {first, 1};
    const bool lead = ::IsDBCSLeadByteEx(page_, first) != 0;
    if (lead && bytes.size() < 2) return {kInvalid, 0};
    const int length = lead ? 2 : 1;
    wchar_t wide[2];
    const int n = ::MultiByteToWideChar(page_, MB_ERR_INVALID_CHARS, bytes.data(), length, wide, 2);
    if (n != 1) return {kInvalid, 1};
    return {static_cast<char32_t>(wide[0]), static_cast<std::size_t>(length)};
  }

  bool encode(char32_t code, std::string& out) const override {
    wchar_t wide[2];
    int units = 1;
    if (code >= 0x10000) {
      if (code > 0x10ffff) return false;
      wide[0] = static_cast<wchar_t>(0xd800 + ((code - 0x10000) >> 10));
      wide[1] = static_cast<wchar_t>(0xdc00 + ((code - 0x10000) & 0x3ff));
      units = 2;
    } else {
      wide[0] = static_cast<wchar_t>(code);
    }
    char bytes[8];
    BOOL defaulted = FALSE;
    const int n =
        ::WideCharToMultiByte(page_, WC_NO_BEST_FIT_CHARS, wide, units, bytes, sizeof bytes, nullptr, &defaulted);
    if (n <= 0 || defaulted) return false;
    out.append(bytes, static_cast<std::size_t>(n));
    return true;
  }

 private:
  UINT page_;
};

}  // namespace

// A message, put together in UTF-8, in the ANSI code page, for a file or a
// pipe: a character the page cannot hold as its code ("U+1F600"), a byte
// that is no UTF-8 as it is.
std::string in_ansi_code_page(std::string_view utf8) {
  const UINT page = ::GetACP();
  if (page == CP_UTF8) return std::string(utf8);
  std::string out;
  convert(Utf8(), CodePage(page), utf8, out);
  return out;
}

// Whether the code page `page` holds every character of UTF-8 `text`.
bool page_holds(UINT page, std::string_view text) {
  if (page == CP_UTF8) return true;
  const CodePage set(page);
  const Utf8 utf8;
  std::string bytes;
  for (std::size_t at = 0; at < text.size();) {
    const Charset::Decoded next = utf8.decode(text.substr(at));
    if (next.length == 0 || next.code == Charset::kInvalid) return false;
    bytes.clear();
    if (next.code >= 0x80 && !set.encode(next.code, bytes)) return false;
    at += next.length;
  }
  return true;
}

std::unique_ptr<Charset> gbk() { return std::make_unique<CodePage>(kGbk); }

}  // namespace console::system

namespace console::windows {

std::unique_ptr<Charset> ansi_code_page(UINT page) {
  // UTF-8 (65001, the ANSI code page where Windows is set to use UTF-8
  // for every language) has characters of up to four bytes, which a code
  // page read a byte or two at a time does not.
  if (page == CP_UTF8) return std::make_unique<Utf8>();
  return std::make_unique<system::CodePage>(page);
}

}  // namespace console::windows
