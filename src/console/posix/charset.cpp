// The POSIX side's character sets: the locale's, and iconv's converters.
#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <memory>
#include <string>
#include <string_view>

#include "console/charset.hpp"
#include "console/posix/posix.hpp"

namespace console::posix {
namespace {

// A character set as the C library's iconv converts it, through wchar_t,
// which is UCS-4 on the systems this builds for.
class IconvCharset : public Charset {
 public:
  static std::unique_ptr<IconvCharset> open(const char* name) {
    const iconv_t from = ::iconv_open("WCHAR_T", name);
    if (from == reinterpret_cast<iconv_t>(-1)) return nullptr;
    const iconv_t to = ::iconv_open(name, "WCHAR_T");
    if (to == reinterpret_cast<iconv_t>(-1)) {
      ::iconv_close(from);
      return nullptr;
    }
    return std::unique_ptr<IconvCharset>(new IconvCharset(from, to));
  }
  ~IconvCharset() override {
    ::iconv_close(from_);
    ::iconv_close(to_);
  }
  IconvCharset(const IconvCharset&) = delete;
  IconvCharset& operator=(const IconvCharset&) = delete;

  Decoded decode(std::string_view bytes) const override {
    (void)::iconv(from_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = std::min<std::size_t>(bytes.size(), 16);
    wchar_t code = 0;
    char* out = reinterpret_cast<char*>(&code);
    std::size_t out_left = sizeof code;
    // Room for one character: the call stops after the first.
    const std::size_t result = ::iconv(from_, &in, &in_left, &out, &out_left);
    const auto used = static_cast<std::size_t>(in - bytes.data());
    if (out_left == 0) return {static_cast<char32_t>(code), used};
    if (result == static_cast<std::size_t>(-1) && errno == EINVAL) return {kInvalid, 0};
    return {kInvalid, 1};
  }

  bool encode(char32_t code, std::string& out) const override {
    (void)::iconv(to_, nullptr, nullptr, nullptr, nullptr);
    auto wide = static_cast<wchar_t>(code);
    char* in = reinterpret_cast<char*>(&wide);
    std::size_t in_left = sizeof wide;
    char bytes[16];
    char* end = bytes;
    std::size_t room = sizeof bytes;
    if (::iconv(to_, &in, &in_left, &end, &room) == static_cast<std::size_t>(-1)) return false;
    (void)::iconv(to_, nullptr, nullptr, &end, &room);  // a stateful set's return to its start
    // glibc converts some characters (the tags, U+E0000 to U+E007F) to
    // nothing at all: the set has no place for them either.
    if (end == bytes) return false;
    out.append(bytes, static_cast<std::size_t>(end - bytes));
    return true;
  }

 private:
  IconvCharset(iconv_t from, iconv_t to) : from_(from), to_(to) {}
  iconv_t from_;
  iconv_t to_;
};

}  // namespace

std::string locale_codeset() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return {};
  const char* const codeset = ::nl_langinfo(CODESET);
  std::string name = codeset != nullptr ? codeset : "";
  std::setlocale(LC_CTYPE, "C");
  return name;
}

bool plain_ascii(const std::string& codeset) {
  return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
}

bool needs_no_converting(const std::string& codeset) {
  if (plain_ascii(codeset)) return true;
  for (const char* const own : {"GBK", "GB2312", "GB18030", "EUC-CN", "CP936"}) {
    if (codeset == own) return true;
  }
  return false;
}

std::unique_ptr<Charset> iconv_charset(const char* name) { return IconvCharset::open(name); }

}  // namespace console::posix
