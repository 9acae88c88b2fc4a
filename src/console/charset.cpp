// UTF-8 read and written, and cutting text between whole characters.
#include "console/charset.hpp"

#include <cstdio>

namespace console {

// The lead byte picks the length and gives its payload bits, and each continuation byte adds six
// more. `bytes` must not be empty. Example: C3 A9 gives length 2, code 3, then 3 << 6 | 0x29 =
// 0xE9, which is at least 0x80, so the result is {0xE9, 2}.
Charset::Decoded Utf8::decode(std::string_view bytes) const {
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return {first, 1};
  std::size_t length;
  char32_t code;
  char32_t least;  // the smallest code of that length: anything less is overlong
  // Lead bytes 0xC0 and 0xC1, and anything from 0xF5 up, fall to the else branch.
  if (first >= 0xc2 && first <= 0xdf) {
    length = 2;
    code = first & 0x1fu;
    least = 0x80;
  } else if (first >= 0xe0 && first <= 0xef) {
    length = 3;
    code = first & 0x0fu;
    least = 0x800;
  } else if (first >= 0xf0 && first <= 0xf4) {
    length = 4;
    code = first & 0x07u;
    least = 0x10000;
  } else {
    return {kInvalid, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    // This is checked before byte(i) is read, so it never indexes past the end; length 0 tells the
    // caller that more bytes may complete the character.
    if (i == bytes.size()) return {kInvalid, 0};  // cut short
    // Only the lead byte is marked invalid, so the byte that broke the sequence is decoded again
    // on its own.
    if ((byte(i) & 0xc0) != 0x80) return {kInvalid, 1};
    code = code << 6 | (byte(i) & 0x3fu);
  }
  // This rejects overlong forms, codes past U+10FFFF, and surrogates.
  if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return {kInvalid, 1};
  return {code, length};
}

// Refuses the same codes decode rejects, appending nothing; the code's range picks one to four
// bytes.
bool Utf8::encode(char32_t code, std::string& out) const {
  if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3f));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
  return true;
}

// A tail that is cut short counts as all the rest of the text. Example: "a" followed by C3 A9 with
// limit 2 takes 'a' (at = 1), then 1 + 2 > 2 stops it, giving 1.
std::size_t whole_characters(const Charset& set, std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  while (at < text.size()) {
    const Charset::Decoded next = set.decode(text.substr(at));
    const std::size_t length = next.length == 0 ? text.size() - at : next.length;
    if (at + length > limit) break;
    at += length;
  }
  return at;
}

void append_code(char32_t code, std::string& out) {
  char text[16];
  // %04X pads to at least four digits, so 0xE9 gives "U+00E9" and 0x1F600 gives "U+1F600"; even
  // eight digits fit in the 16 bytes.
  const int n = std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
  out.append(text, static_cast<std::size_t>(n));
}

void append_escape(unsigned char byte, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '\\';
  out += 'x';
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// Bytes below 0x80 are copied unchanged without being decoded.
void convert(const Charset& from, const Charset& to, std::string_view text, std::string& out, Stray stray) {
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    if (static_cast<unsigned char>(rest[0]) < 0x80) {
      out += rest[0];
      ++at;
      continue;
    }
    const Charset::Decoded next = from.decode(rest);
    if (next.length == 0 || next.code == Charset::kInvalid) {
      // No character: the bytes as they are, or their escapes.
      const std::size_t length = next.length == 0 ? rest.size() : next.length;
      if (stray == Stray::kept) {
        out += rest.substr(0, length);
      } else {
        for (const char byte : rest.substr(0, length)) append_escape(static_cast<unsigned char>(byte), out);
      }
      at += length;
      continue;
    }
    // A character that `to` cannot hold is written as its "U+" code.
    if (!to.encode(next.code, out)) append_code(next.code, out);
    at += next.length;
  }
}

}  // namespace console
