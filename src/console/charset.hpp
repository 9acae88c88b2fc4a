// Character sets, a character at a time: GBK, the programs' own text, and
// whatever set a terminal shows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

/// A character set, read and written one character at a time.
class Charset {
 public:
  /// What the start of some bytes is in this set.
  struct Decoded {
    /// The character's code point, or kInvalid.
    char32_t code;
    /// Its length in bytes; 0 when the bytes are the start of a character
    /// cut short (more bytes may complete it); 1 with kInvalid when the first
    /// byte starts no character.
    std::size_t length;
  };
  static constexpr char32_t kInvalid = 0xffffffff;

  virtual ~Charset() = default;
  /// The first character of `bytes`, which are not empty.
  virtual Decoded decode(std::string_view bytes) const = 0;
  /// Appends `code` in this set to `out`; false, appending nothing, when
  /// the set has no such character.
  virtual bool encode(char32_t code, std::string& out) const = 0;
};

/// UTF-8: the set of most terminals, and the one a Windows console is read
/// and written in here.
class Utf8 : public Charset {
 public:
  Decoded decode(std::string_view bytes) const override;
  bool encode(char32_t code, std::string& out) const override;
};

/// Appends the code of `code` ("U+1F600", at least four hex digits): how
/// text that goes into a set without that character writes it.
void append_code(char32_t code, std::string& out);

/// Appends the escape of `byte` ("\xE9"): how a message names a byte that
/// is no text.
void append_escape(unsigned char byte, std::string& out);

/// What convert() does with a byte that starts no character of the set it
/// reads (or one cut short at the end).
enum class Stray {
  /// Appended as it is.
  kept,
  /// Appended as its escape (append_escape): the text appended is then
  /// text of `to` throughout.
  escaped,
};

/// Appends `text`, read in `from`, to `out` in `to`: a byte that is no
/// character of `from` as `stray` says, a character `to` cannot hold as
/// its code (append_code).
void convert(const Charset& from, const Charset& to, std::string_view text, std::string& out,
             Stray stray = Stray::kept);

/// The length of the longest start of `text` of at most `limit` bytes that
/// cuts no character of `set` in two; a byte that starts no character
/// counts as one of its own.
std::size_t whole_characters(const Charset& set, std::string_view text, std::size_t limit);

}  // namespace console
