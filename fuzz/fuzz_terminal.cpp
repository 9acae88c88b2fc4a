// The terminal's conversions: whatever the bytes and wherever the reads and
// writes split them, typing and showing back end normally; typed UTF-8
// comes back as it went in (each character as GBK keeps it), characters GBK
// cannot hold among it; and what is typed without marking holds no mark.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/charset.hpp"
#include "console/input.hpp"
#include "console/output.hpp"
#include "console/system.hpp"
#include "console/terminal.hpp"
#include "fuzz_support.hpp"

namespace {

std::string typed(console::Terminal& terminal, std::string_view text, std::size_t chunk, bool mark_lost) {
  console::TypedSource source(std::make_unique<console::MemorySource>(text, chunk), terminal, mark_lost);
  std::string all;
  char buffer[300];
  const std::size_t ask = 1 + chunk % sizeof buffer;
  for (std::size_t n; (n = source.read(buffer, ask)) != 0;) all.append(buffer, n);
  return all;
}

std::string shown(const console::Terminal& terminal, std::string_view gbk, std::size_t chunk) {
  auto raw = std::make_unique<console::StringSink>();
  console::StringSink& screen = *raw;
  console::ShownSink sink(std::move(raw), terminal);
  for (std::size_t at = 0; at < gbk.size(); at += chunk) sink.write(gbk.data() + at, std::min(chunk, gbk.size() - at));
  sink.finish();
  return screen.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<console::Charset> gbk = console::system::gbk();
  if (gbk == nullptr) fuzz::fail("no GBK converter");
  const fuzz::Case c = fuzz::split(data, size);
  console::Terminal terminal(std::make_unique<console::Utf8>(), console::system::gbk());

  const std::string marked = typed(terminal, c.input, c.chunk, true);
  const std::string back = shown(terminal, marked, 1 + c.chunk / 3);

  // Valid UTF-8 comes back character by character as GBK keeps it (or, for
  // a character GBK cannot hold, as typed), while its marks last.
  const console::Utf8 utf8;
  std::string expected;
  std::size_t lost = 0;
  bool valid = true;
  for (std::size_t at = 0; at < c.input.size() && valid;) {
    const auto next = utf8.decode(c.input.substr(at));
    if (next.length == 0 || next.code == console::Charset::kInvalid) {
      valid = false;
      break;
    }
    std::string in_gbk;
    if (next.code < 0x80) {
      expected += static_cast<char>(next.code);
    } else if (gbk->encode(next.code, in_gbk)) {
      const auto kept = gbk->decode(in_gbk);
      if (kept.length != in_gbk.size() || !utf8.encode(kept.code, expected)) fuzz::fail("GBK keeps no character");
    } else {
      expected += c.input.substr(at, next.length);
      ++lost;
    }
    at += next.length;
  }
  if (valid && lost <= 64 && back != expected) fuzz::fail("typed text did not come back as it went in");

  // Without marking, nothing of a lost character is left.
  const std::string unmarked = typed(terminal, c.input, c.chunk, false);
  if (valid && unmarked.find(console::Terminal::kLost) != std::string::npos) fuzz::fail("a mark left unmarked");
  return 0;
}
