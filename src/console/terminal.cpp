// Typed text converted to GBK, GBK shown in a terminal's set, and the
// characters GBK cannot hold kept aside.
#include "console/terminal.hpp"

#include <algorithm>
#include <cstring>

namespace console {
namespace {

Terminal* active_terminal = nullptr;

// Each byte of a mark after its first carries seven bits of the code under
// a high bit that is always set.
constexpr unsigned kSevenBits = 0x7f;

}  // namespace

Terminal::Terminal(std::unique_ptr<Charset> shown, std::unique_ptr<Charset> gbk)
    : shown_(std::move(shown)), gbk_(std::move(gbk)) {}

Terminal* Terminal::active() { return active_terminal; }

void Terminal::make_active() { active_terminal = this; }

Terminal::~Terminal() {
  if (active_terminal == this) active_terminal = nullptr;
}

void Terminal::mark(char32_t lost, std::string& out) {
  out += kLost;
  out += static_cast<char>(0x80 | (lost >> 14 & kSevenBits));
  out += static_cast<char>(0x80 | (lost >> 7 & kSevenBits));
  out += static_cast<char>(0x80 | (lost & kSevenBits));
}

std::size_t Terminal::lost_at(std::string_view text) {
  if (text.size() < kMark || text[0] != kLost) return 0;
  for (std::size_t i = 1; i < kMark; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0x80) == 0) return 0;
  }
  const char32_t code = lost(text).code;
  // A character's code, or a stray byte of 0x80 and above.
  return code <= 0x10ffff || (code >= kStray + 0x80 && code <= kStray + 0xff) ? kMark : 0;
}

Terminal::Lost Terminal::lost(std::string_view text) {
  const auto bits = [&text](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i]) & kSevenBits); };
  return {bits(1) << 14 | bits(2) << 7 | bits(3)};
}

std::string Terminal::escaped(unsigned char byte) {
  std::string out;
  append_escape(byte, out);
  return out;
}

std::size_t Terminal::to_gbk(std::string_view bytes, bool last, bool mark_lost, std::string& out) const {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {  // ASCII is ASCII in both sets
      out += bytes[at++];
      continue;
    }
    Charset::Decoded next = shown_->decode(bytes.substr(at));
    if (next.length == 0) {
      if (!last) break;  // the rest of the character is still to come
      next = {Charset::kInvalid, 1};
    }
    at += next.length;
    if (next.code == Charset::kInvalid) {
      // Not text in the terminal's set: passed on as it is, it would pair
      // with the byte after it as one GBK character.
      if (mark_lost) mark(kStray + byte, out);
      continue;
    }
    if (gbk_->encode(next.code, out)) continue;
    if (mark_lost) mark(next.code, out);
  }
  return at;
}

std::size_t Terminal::to_shown(std::string_view text, bool last, std::string& out) const {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      out += text[at++];
      continue;
    }
    if (text[at] == kLost) {
      const std::string_view rest = text.substr(at);
      if (rest.size() < kMark && !last) break;  // the rest of a mark may be still to come
      if (lost_at(rest) != 0) {
        const Lost typed = lost(rest);
        if (typed.stray()) {
          out += escaped(typed.byte());
        } else if (!shown_->encode(typed.code, out)) {
          out += '?';
        }
        at += kMark;
        continue;
      }
    }
    Charset::Decoded next = gbk_->decode(text.substr(at));
    if (next.length == 0) {
      if (!last) break;
      next = {Charset::kInvalid, 1};
    }
    // Bytes that are no GBK go as they are; a character the terminal cannot
    // show, as a question mark.
    if (next.code == Charset::kInvalid) {
      out += text.substr(at, next.length);
    } else if (!shown_->encode(next.code, out)) {
      out += '?';
    }
    at += next.length;
  }
  return at;
}

TypedSource::TypedSource(std::unique_ptr<Source> raw, Terminal& terminal, bool mark_lost)
    : owned_(std::move(raw)), raw_(*owned_), terminal_(terminal), mark_lost_(mark_lost) {}

std::size_t TypedSource::read(char* buffer, std::size_t size) {
  while (ready_at_ == ready_.size()) {
    ready_.clear();
    ready_at_ = 0;
    if (raw_ended_) return 0;
    char typed[4096];
    const std::size_t n = raw_.read(typed, sizeof typed);
    raw_ended_ = n == 0;
    pending_.append(typed, n);
    pending_.erase(0, terminal_.to_gbk(pending_, raw_ended_, mark_lost_, ready_));
  }
  const std::size_t n = std::min(size, ready_.size() - ready_at_);
  std::memcpy(buffer, ready_.data() + ready_at_, n);
  ready_at_ += n;
  return n;
}

void ShownSink::write(const char* data, std::size_t size) {
  std::string text;
  std::string_view view(data, size);
  if (!pending_.empty()) {
    text = pending_ + std::string(view);
    view = text;
  }
  std::string shown;
  const std::size_t used = terminal_.to_shown(view, false, shown);
  pending_.assign(view.substr(used));
  if (!shown.empty()) raw_.write(shown.data(), shown.size());
}

void ShownSink::finish() {
  if (!pending_.empty()) {
    std::string shown;
    terminal_.to_shown(pending_, true, shown);
    pending_.clear();
    raw_.write(shown.data(), shown.size());
  }
  raw_.finish();
}

}  // namespace console
