// Typed text converted to GBK, GBK shown in a terminal's set, and the
// characters GBK cannot hold kept aside.
#include "console/terminal.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace console {
namespace {

Terminal* active_terminal = nullptr;

constexpr unsigned char kFirstSlot = 0x80;

}  // namespace

Terminal::Terminal(std::unique_ptr<Charset> shown, std::unique_ptr<Charset> gbk)
    : shown_(std::move(shown)), gbk_(std::move(gbk)) {}

Terminal* Terminal::active() { return active_terminal; }

void Terminal::make_active() { active_terminal = this; }

Terminal::~Terminal() {
  if (active_terminal == this) active_terminal = nullptr;
}

std::array<char, 2> Terminal::lose(std::string_view typed, char32_t code) {
  const std::size_t slot = next_slot_;
  next_slot_ = (next_slot_ + 1) % kSlots;
  lost_[slot] = {std::string(typed), code, true};
  return {kLost, static_cast<char>(kFirstSlot + slot)};
}

std::size_t Terminal::lost_at(std::string_view text) const {
  if (text.size() < 2 || text[0] != kLost) return 0;
  const auto slot = static_cast<std::size_t>(static_cast<unsigned char>(text[1])) - kFirstSlot;
  return slot < kSlots && lost_[slot].used ? 2 : 0;
}

std::size_t Terminal::to_gbk(std::string_view bytes, bool last, bool mark_lost, std::string& out) {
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
    const std::string_view typed = bytes.substr(at, next.length);
    at += next.length;
    if (next.code == Charset::kInvalid) {
      // Not text in the terminal's set: read as it is. A byte that would
      // read as the start of a mark is marked itself.
      if (mark_lost && typed[0] == kLost) {
        const auto pair = lose(typed, Charset::kInvalid);
        out.append(pair.data(), pair.size());
      } else {
        out += typed;
      }
      continue;
    }
    if (gbk_->encode(next.code, out)) continue;
    if (mark_lost) {
      const auto pair = lose(typed, next.code);
      out.append(pair.data(), pair.size());
    }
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
      if (at + 1 == text.size() && !last) break;  // its slot is still to come
      if (lost_at(text.substr(at)) != 0) {
        out += lost_[static_cast<unsigned char>(text[at + 1]) - kFirstSlot].typed;
        at += 2;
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

std::string Terminal::codes_for_lost(std::string_view text) const {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (lost_at(text.substr(at)) == 0) {
      out += text[at++];
      continue;
    }
    const Lost& lost = lost_[static_cast<unsigned char>(text[at + 1]) - kFirstSlot];
    if (lost.code == Charset::kInvalid) {
      out += lost.typed;
    } else {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(lost.code));
      out += code;
    }
    at += 2;
  }
  return out;
}

std::string Terminal::line_for(std::string_view text, bool at_terminal) const {
  if (!at_terminal) return codes_for_lost(text);
  std::string shown;
  to_shown(text, true, shown);
  return shown;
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
