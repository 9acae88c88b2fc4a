// A sink that writes behind and a source that reads ahead, in memory: with
// small blocks they make the console layer start its helper threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "console/failure.hpp"
#include "console/input.hpp"
#include "console/output.hpp"
#include "run_in_memory.hpp"

namespace testing_support {

// Takes writes on the writer thread, slowly enough that blocks queue up,
// once `behind_after` bytes are written, and fails at the write that would
// take it past `fail_after` bytes.
class BehindSink : public console::StringSink {
 public:
  explicit BehindSink(std::size_t fail_after = SIZE_MAX, std::uint64_t behind_after = 0)
      : fail_after_(fail_after), behind_after_(behind_after) {}
  std::uint64_t write_behind_after() const override { return behind_after_; }
  void write(const char* data, std::size_t size) override {
    if (text.size() + size > fail_after_) throw console::WriteError("No space left on device");
    std::this_thread::yield();
    sizes.push_back(size);
    StringSink::write(data, size);
  }
  std::vector<std::size_t> sizes;

 private:
  std::size_t fail_after_;
  std::uint64_t behind_after_;
};

// A memory source that reads ahead, failing at the read that would go past
// `fail_after` bytes.
class AheadSource : public console::MemorySource {
 public:
  AheadSource(std::string_view text, std::size_t chunk, std::size_t fail_after = SIZE_MAX)
      : MemorySource(text, chunk), fail_after_(fail_after) {}
  std::uint64_t read_ahead_after() const override { return 0; }
  bool may_wait() override { return false; }
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t n = MemorySource::read(buffer, size);
    read_ += n;
    if (read_ > fail_after_) throw console::Failure("read error: Input/output error");
    return n;
  }

 private:
  std::size_t fail_after_;
  std::size_t read_ = 0;
};

// A file in memory that other threads may read at the same time
// (console::Source::shared_size), `chunk` bytes a read at most. It can
// change under its readers as a file does: from its `cue`-th read on
// (read() and read_at() alike, counted from 0) it is `size` bytes of the
// text long, cut short or grown (change_at). Without `shared`, it is only
// a file read one block after another, read ahead on a thread of its own
// from the start when `ahead`.
class SharedMemorySource : public console::Source {
 public:
  explicit SharedMemorySource(std::string_view text, std::size_t chunk = SIZE_MAX, bool shared = true,
                              bool ahead = false)
      : text_(text), chunk_(chunk == 0 ? 1 : chunk), shared_(shared), ahead_(ahead), size_(text.size()),
        new_size_(text.size()) {}
  // The file's first `size` bytes of the text until the `cue`-th read,
  // then `new_size` bytes.
  void change_at(std::size_t size, std::size_t cue, std::size_t new_size) {
    size_ = size;
    cue_ = cue;
    new_size_ = new_size;
  }
  // The reads made so far.
  std::size_t reads() const { return reads_; }
  // Where the next read() starts.
  std::uint64_t position() const { return offset_; }

  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t n = read_at(buffer, size, offset_);
    offset_ += n;
    return n;
  }
  bool may_wait() override { return false; }
  std::uint64_t read_ahead_after() const override { return ahead_ ? 0 : kNever; }
  std::optional<std::uint64_t> shared_size() const override {
    if (!shared_) return std::nullopt;
    return reads_ >= cue_ ? new_size_ : size_;
  }
  std::size_t read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
    const std::size_t file = reads_++ >= cue_ ? new_size_ : size_;
    if (offset >= file) return 0;
    const std::size_t n = std::min({size, chunk_, file - static_cast<std::size_t>(offset)});
    std::memcpy(buffer, text_.data() + offset, n);
    return n;
  }
  bool seekable() const override { return true; }
  void seek(std::uint64_t offset) override { offset_ = offset; }

 private:
  std::string_view text_;
  std::size_t chunk_;
  bool shared_;
  bool ahead_;
  std::size_t size_;
  std::size_t cue_ = SIZE_MAX;
  std::size_t new_size_;
  std::atomic<std::size_t> reads_ = 0;
  std::uint64_t offset_ = 0;
};

// Whether `result` is what one thread makes of the file as it stood at
// some moment of the run: a file cut short or grown from `lo` to `hi`
// bytes of `text` (or from `hi` to `lo`) reads as its first n bytes, for
// an n from `lo` to `hi`. `alone` holds the one-thread runs made so far.
template <class RunAlone>
bool as_read_at_one_moment(const Run& result, std::string_view text, std::size_t lo, std::size_t hi,
                           std::map<std::size_t, Run>& alone, RunAlone run_alone) {
  for (std::size_t n = lo; n <= hi; ++n) {
    auto it = alone.find(n);
    if (it == alone.end()) it = alone.emplace(n, run_alone(text.substr(0, n))).first;
    if (it->second.out == result.out && it->second.error == result.error) return true;
  }
  return false;
}

// Changes the file `text` under a run, at every read the run makes: each
// change of `changes` (from the first to the second number of bytes of
// `text`) at each read from the first to one past the last that a run over
// the unchanged file makes. `run_changing(size, cue, new_size, reads)` runs
// over the file of `size` bytes that becomes `new_size` bytes at read
// `cue` (SIZE_MAX: never) and, where `reads` is not null, says how many
// reads it made. Returns what went wrong with the first run that is not
// as read at one moment (as_read_at_one_moment), or nothing.
template <class RunChanging, class RunAlone>
std::optional<std::string> first_not_read_at_one_moment(
    std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& changes,
    RunChanging run_changing, RunAlone run_alone) {
  for (const auto& [size, new_size] : changes) {
    std::map<std::size_t, Run> alone;
    std::size_t reads = 0;
    (void)run_changing(size, SIZE_MAX, size, &reads);
    for (std::size_t cue = 0; cue <= reads + 1; ++cue) {
      const Run result = run_changing(size, cue, new_size, nullptr);
      if (!as_read_at_one_moment(result, text, std::min(size, new_size), std::max(size, new_size), alone,
                                 run_alone)) {
        return "from " + std::to_string(size) + " to " + std::to_string(new_size) + " bytes at read " +
               std::to_string(cue) + " of " + std::to_string(reads) + ": " + result.error.value_or("no error") +
               "\n" + std::to_string(result.out.size()) + " bytes written";
      }
    }
  }
  return std::nullopt;
}

}  // namespace testing_support
