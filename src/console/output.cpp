#include "console/output.hpp"

#include <cstring>

#include "console/failure.hpp"

namespace console {

Output::Output(Sink& sink, std::size_t capacity)
    : sink_(sink),
      prompt_form_(sink.prompt_form()),
      capacity_(capacity < 64 ? 64 : capacity),
      buffer_(new char[capacity_]),
      pos_(buffer_.get()),
      end_(buffer_.get() + capacity_) {}

void Output::flush() {
  char* const begin = buffer_.get();
  if (pos_ == begin) return;
  const auto size = static_cast<std::size_t>(pos_ - begin);
  // Whatever happens, the bytes count as handed over: a failed write is
  // reported once, not retried on the way out.
  pos_ = begin;
  sink_.write(begin, size);
}

void Output::prompt(const Prompt& text) {
  switch (prompt_form_) {
    case PromptForm::gbk:
      put(text.gbk);
      return;
    case PromptForm::utf8:
      put(text.utf8);
      return;
    case PromptForm::console:
      // Characters go past the byte stream: what was written before the
      // prompt must show before it.
      flush();
      sink_.write_console(text.utf8);
      return;
  }
}

void Output::finish() {
  flush();
  sink_.finish();
}

void Output::put_slow(std::string_view text) {
  if (text.size() >= capacity_) {
    // Too big to be worth copying: hand it over as it is.
    flush();
    sink_.write(text.data(), text.size());
    return;
  }
  while (!text.empty()) {
    if (pos_ == end_) flush();
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(end_ - pos_));
    std::memcpy(pos_, text.data(), n);
    pos_ += n;
    text.remove_prefix(n);
  }
}

}  // namespace console
