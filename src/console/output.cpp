// The output buffer and its hand-over to the sink or to the writer thread.
#include "console/output.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/failure.hpp"
#include "console/threads.hpp"

namespace console {

Output::Output(Sink& sink, std::size_t capacity)
    : sink_(sink),
      prompt_form_(sink.prompt_form()),
      capacity_(capacity < 64 ? 64 : capacity),
      buffer_(new char[capacity_]),
      begin_(buffer_.get()),
      pos_(begin_),
      end_(begin_ + capacity_),
      behind_after_(sink.write_behind_after()) {}

// The writer's blocks go with it: it writes what is queued, then stops.
Output::~Output() = default;

bool Output::writer_started() {
  if (writer_ == nullptr && handed_ >= behind_after_) {
    // Started once the sink's share has been written here, so a short run
    // starts no thread.
    writer_ = start_helper<BlockWriter>(sink_, capacity_);
    if (writer_ == nullptr) behind_after_ = Sink::kNever;
  }
  return writer_ != nullptr;
}

#if CONSOLETOOLS_CHECKS
void Output::misuse(const char* what) {
  std::fprintf(stderr, "console::Output: %s\n", what);
  std::abort();
}
#endif

void Output::hand_over() {
  expect_no_reservation();
  if (pos_ == begin_) return;
  const auto size = static_cast<std::size_t>(pos_ - begin_);
  // Whatever happens, the bytes count as handed over: a failed write is
  // reported once, not retried on the way out.
  pos_ = begin_;
  const bool behind = writer_started();
  handed_ += size;
  if (!behind) {
    sink_.write(begin_, size);
    return;
  }
  begin_ = writer_->submit(begin_, size);
  pos_ = begin_;
  end_ = begin_ + capacity_;
}

void Output::write_past(std::string_view text) {
  // A writer thread this hand-over starts is idle again once flush()
  // returns: nothing is written beside it, or ahead of what it had.
  flush();
  handed_ += text.size();
  sink_.write(text.data(), text.size());
}

void Output::write_behind() {
  if (behind_after_ != Sink::kNever) behind_after_ = 0;
}

void Output::flush() {
  hand_over();
  if (writer_ != nullptr) writer_->wait();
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

void Output::put_through(std::string_view text) {
  if (writer_ != nullptr || text.size() <= static_cast<std::size_t>(end_ - pos_)) {
    put(text);
    return;
  }
  write_past(text);
}

void Output::put_stable(std::string_view text) {
  if (text.size() <= static_cast<std::size_t>(end_ - pos_) && text.size() < capacity_ / 4) {
    put(text);  // a few bytes: a copy costs less than a write of their own
    return;
  }
  hand_over();
  if (!writer_started()) {
    write_past(text);
    return;
  }
  handed_ += text.size();
  writer_->submit_stable(text.data(), text.size());
}

void Output::let_go() noexcept {
  if (writer_ != nullptr) writer_->drain();
}

void Output::put_slow(std::string_view text) {
  if (text.size() >= capacity_ && writer_ == nullptr) {
    // Too big to be worth copying: hand it over as it is. (A writer thread
    // needs the bytes in its own blocks, as the caller's may change.)
    write_past(text);
    return;
  }
  while (!text.empty()) {
    if (pos_ == end_) hand_over();
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(end_ - pos_));
    std::memcpy(pos_, text.data(), n);
    pos_ += n;
    text.remove_prefix(n);
  }
}

}  // namespace console
