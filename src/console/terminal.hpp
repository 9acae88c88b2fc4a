// A terminal as a window onto the programs' GBK text: what is typed there is
// converted to GBK before a program reads it, and what is shown there is
// converted from GBK to the terminal's own character set.
#pragma once

#include <array>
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
/// A typed character that GBK cannot hold is kept aside, and the GBK text
/// carries in its place two bytes no GBK text has: kLost, then the
/// character's slot (0x80 to 0xbf). Shown on the terminal, the pair is the
/// character again; written anywhere else, its code ("U+1F600").
class Terminal {
 public:
  static constexpr char kLost = '\xff';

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
  /// `last`. Bytes that are no character of the terminal's set go as they
  /// are; a character GBK cannot hold is marked (see above) when
  /// `mark_lost`, and left out when not.
  std::size_t to_gbk(std::string_view bytes, bool last, bool mark_lost, std::string& out);

  /// Converts GBK `text` for the terminal, appending to `out`, and returns
  /// how many bytes were converted: all but a character cut short at the
  /// end, unless `last`. Bytes that are no GBK character go as they are; a
  /// character the terminal's set cannot show, as '?'.
  std::size_t to_shown(std::string_view text, bool last, std::string& out) const;

  /// `text` with each marked character written as its code, for a file or
  /// a pipe.
  std::string codes_for_lost(std::string_view text) const;

  /// A whole line of GBK `text` (an error line) as it is written: shown in
  /// the terminal's set when it goes to the terminal, `at_terminal`, and
  /// with the codes of lost characters when it goes anywhere else.
  std::string line_for(std::string_view text, bool at_terminal) const;

  /// The length of the pair of bytes marking a lost character at the start
  /// of `text`: 2, or 0 when there is none.
  std::size_t lost_at(std::string_view text) const;

 private:
  struct Lost {
    std::string typed;  // as typed, in the terminal's set
    char32_t code = 0;
    bool used = false;
  };
  static constexpr std::size_t kSlots = 64;
  // Keeps a character GBK cannot hold; returns its pair of bytes.
  std::array<char, 2> lose(std::string_view typed, char32_t code);

  std::unique_ptr<Charset> shown_;
  std::unique_ptr<Charset> gbk_;
  std::array<Lost, kSlots> lost_{};
  std::size_t next_slot_ = 0;
};

/// Standard input typed at `terminal`, read as GBK.
class TypedSource : public Source {
 public:
  /// Reads `raw`; lost characters are marked when `mark_lost`, else left out.
  TypedSource(std::unique_ptr<Source> raw, Terminal& terminal, bool mark_lost);
  std::size_t read(char* buffer, std::size_t size) override;
  bool may_wait() override { return ready_at_ == ready_.size() && raw_.may_wait(); }
  bool marks_lost() const override { return mark_lost_; }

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
