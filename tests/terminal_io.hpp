// Text typed at a terminal and text shown there, in memory: for the tests
// and the fuzzer of the terminal's conversions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/input.hpp"
#include "console/output.hpp"
#include "console/terminal.hpp"

namespace testing_support {

/// Text typed at a terminal in canonical mode, in memory: each read brings
/// one line, up to and including its line end (or the rest of the text),
/// as Enter sends it.
class TypedLines : public console::Source {
 public:
  explicit TypedLines(std::string_view text) : text_(text) {}
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t line_end = text_.find('\n');
    const std::size_t n = std::min({size, text_.size(), line_end == std::string_view::npos ? text_.size() : line_end + 1});
    if (n != 0) std::memcpy(buffer, text_.data(), n);
    text_.remove_prefix(n);
    return n;
  }
  bool typed() const override { return true; }

 private:
  std::string_view text_;
};

/// What the program reads of what is typed at `terminal`, the bytes `raw`
/// delivers, asking for `read_chunk` bytes a read.
inline std::string typed(console::Terminal& terminal, std::unique_ptr<console::Source> raw, std::size_t read_chunk,
                         bool mark_lost = true) {
  console::TypedSource source(std::move(raw), terminal, mark_lost);
  std::string all;
  std::vector<char> buffer(read_chunk);
  for (std::size_t n; (n = source.read(buffer.data(), read_chunk)) != 0;) all.append(buffer.data(), n);
  return all;
}

/// What the program reads of `text` typed at `terminal`: the terminal
/// delivers `source_chunk` bytes a read, the program asks for `read_chunk`.
inline std::string typed(console::Terminal& terminal, std::string_view text, std::size_t read_chunk,
                         std::size_t source_chunk, bool mark_lost = true) {
  return typed(terminal, std::make_unique<console::MemorySource>(text, source_chunk), read_chunk, mark_lost);
}

/// What `terminal` shows of the GBK text `gbk`, written `chunk` bytes at a time.
inline std::string shown(const console::Terminal& terminal, std::string_view gbk, std::size_t chunk) {
  auto raw = std::make_unique<console::StringSink>();
  console::StringSink& screen = *raw;
  console::ShownSink sink(std::move(raw), terminal);
  for (std::size_t at = 0; at < gbk.size(); at += chunk) sink.write(gbk.data() + at, std::min(chunk, gbk.size() - at));
  sink.finish();
  return screen.text;
}

}  // namespace testing_support
