// A terminal as a window onto the programs' GBK text: what is typed there is
// converted to GBK before a program reads it, and what is shown there is
// converted from GBK to the terminal's own character set.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/charset.hpp"
#include "console/input.hpp"
#include "console/output.hpp"

namespace console {

/// The conversions between a terminal's character set and GBK, for one run
/// whose input is typed there.
///
/// What is typed that GBK text cannot carry is marked in the GBK text by
/// four bytes no GBK text has: kLost, then three bytes of 0x80 to 0xff
/// holding seven bits each of what was typed: a character GBK cannot hold
/// (its code), or a byte that is no text in the terminal's set (0x110000
/// and the byte). A mark says all there is to say of it, so no mark is ever
/// reused or outlived, however many are typed.
class Terminal {
 public:
  static constexpr char kLost = '\xff';
  /// The length of a mark.
  static constexpr std::size_t kMark = 4;

  /// What a mark stands for.
  struct Lost {
    /// The typed character's code; for a stray byte, kStray plus the byte.
    char32_t code;
    bool stray() const { return code >= kStray; }
    unsigned char byte() const { return static_cast<unsigned char>(code - kStray); }
  };
  static constexpr char32_t kStray = 0x110000;

  /// Converts between `shown`, the terminal's set, and `gbk`.
  Terminal(std::unique_ptr<Charset> shown, std::unique_ptr<Charset> gbk);

  /// The terminal of this run, once make_active() has named it; null when
  /// the input is not typed at a terminal that needs converting.
  static Terminal* active();
  /// Makes this the run's terminal, until it is destroyed.
  void make_active();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  const Charset& gbk() const { return *gbk_; }

  /// Converts the typed `bytes` to GBK, appending to `out`, and returns how
  /// many were converted: all but a character cut short at the end, unless
  /// `last`. A character GBK cannot hold, or a byte that is no character of
  /// the terminal's set, is marked (see above) when `mark_lost`, and left
  /// out when not.
  std::size_t to_gbk(std::string_view bytes, bool last, bool mark_lost, std::string& out) const;

  /// Converts GBK `text` for the terminal, appending to `out`, and returns
  /// how many bytes were converted: all but a character (or a mark) cut
  /// short at the end, unless `last`. Bytes that are no GBK character go as
  /// they are; a character the terminal's set cannot show, as '?'; a mark
  /// as what was typed (a stray byte as its escape, "\xE9").
  std::size_t to_shown(std::string_view text, bool last, std::string& out) const;

  /// The length of the mark at the start of `text`: kMark, or 0 when there
  /// is none.
  static std::size_t lost_at(std::string_view text);
  /// What the mark at the start of `text` stands for (lost_at is not 0).
  static Lost lost(std::string_view text);
  /// A stray byte as a message names it: "\xE9".
  static std::string escaped(unsigned char byte);

 private:
  // Appends the mark of `lost`.
  static void mark(char32_t lost, std::string& out);

  std::unique_ptr<Charset> shown_;
  std::unique_ptr<Charset> gbk_;
};

/// Standard input typed at `terminal`, read as GBK.
class TypedSource : public Source {
 public:
  /// Reads `raw`; lost characters are marked when `mark_lost`, else left out.
  TypedSource(std::unique_ptr<Source> raw, Terminal& terminal, bool mark_lost);
  std::size_t read(char* buffer, std::size_t size) override;
  bool may_wait() override { return ready_at_ == ready_.size() && raw_.may_wait(); }
  bool marks_lost() const override { return mark_lost_; }
  bool typed() const override { return true; }
  /// Converted bytes not yet read are the rest of the raw read's line.
  bool line_goes_on() const override { return ready_at_ != ready_.size() || raw_.line_goes_on(); }

 private:
  std::unique_ptr<Source> owned_;
  Source& raw_;
  Terminal& terminal_;
  bool mark_lost_;
  bool raw_ended_ = false;
  std::string pending_;  // typed bytes not yet converted: a character cut short
  std::string ready_;    // converted, not yet read
  std::size_t ready_at_ = 0;
};

/// A terminal that shows the GBK text written to it in its own set.
class ShownSink : public Sink {
 public:
  ShownSink(std::unique_ptr<Sink> raw, const Terminal& terminal)
      : owned_(std::move(raw)), raw_(*owned_), terminal_(terminal) {}
  void write(const char* data, std::size_t size) override;
  /// Writes a character cut short at the very end as it is, then finishes.
  void finish() override;

 private:
  std::unique_ptr<Sink> owned_;
  Sink& raw_;
  const Terminal& terminal_;
  std::string pending_;  // the start of a character cut short by the last write
};

}  // namespace console
