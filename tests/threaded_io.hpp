// A sink that writes behind and a source that reads ahead, in memory: with
// small blocks they make the console layer start its helper threads.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/failure.hpp"
#include "console/input.hpp"
#include "console/output.hpp"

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
// (console::Source::shared_size), `chunk` bytes a read at most.
class SharedMemorySource : public console::Source {
 public:
  explicit SharedMemorySource(std::string_view text, std::size_t chunk = SIZE_MAX)
      : text_(text), chunk_(chunk == 0 ? 1 : chunk) {}
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t n = read_at(buffer, size, offset_);
    offset_ += n;
    return n;
  }
  bool may_wait() override { return false; }
  std::optional<std::uint64_t> shared_size() const override { return text_.size(); }
  std::size_t read_at(char* buffer, std::size_t size, std::uint64_t offset) override {
    if (offset >= text_.size()) return 0;
    const std::size_t n = std::min({size, chunk_, text_.size() - static_cast<std::size_t>(offset)});
    std::memcpy(buffer, text_.data() + offset, n);
    return n;
  }
  void seek(std::uint64_t offset) override { offset_ = offset; }

 private:
  std::string_view text_;
  std::size_t chunk_;
  std::uint64_t offset_ = 0;
};

}  // namespace testing_support
