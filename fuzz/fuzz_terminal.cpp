// The terminal's conversions: whatever the bytes and wherever the reads and
// writes split them (typed in the planned pieces), typing and showing back
// end normally; what is typed comes back as it went in (each character as
// GBK keeps it, characters GBK cannot hold among it, stray bytes as their
// escapes); and what is typed without marking holds no mark.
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
#include "terminal_io.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<console::Charset> gbk = console::system::gbk();
  if (gbk == nullptr) fuzz::fail("no GBK converter");
  const fuzz::Plan plan = fuzz::plan(data, size);
  const std::string_view input = plan.input;
  const std::size_t chunk = plan.chunk();
  console::Terminal terminal(std::make_unique<console::Utf8>(), console::system::gbk());

  const std::string marked =
      testing_support::typed(terminal, std::make_unique<fuzz::PlannedSource>(plan), 1 + chunk % 300);
  const std::string back = testing_support::shown(terminal, marked, 1 + chunk / 3);

  // What is typed comes back character by character as GBK keeps it (or,
  // for a character GBK cannot hold, as typed), and each byte that is no
  // UTF-8 as its escape: no byte ever joins the character after it.
  const console::Utf8 utf8;
  std::string expected;
  for (std::size_t at = 0; at < input.size();) {
    auto next = utf8.decode(input.substr(at));
    if (next.length == 0) next = {console::Charset::kInvalid, 1};  // cut short by the end
    std::string in_gbk;
    if (next.code == console::Charset::kInvalid) {
      expected += console::Terminal::escaped(static_cast<unsigned char>(input[at]));
    } else if (next.code < 0x80) {
      expected += static_cast<char>(next.code);
    } else if (gbk->encode(next.code, in_gbk)) {
      const auto kept = gbk->decode(in_gbk);
      if (kept.length != in_gbk.size() || !utf8.encode(kept.code, expected)) fuzz::fail("GBK keeps no character");
    } else {
      expected += input.substr(at, next.length);
    }
    at += next.length;
  }
  if (back != expected) fuzz::fail("typed text did not come back as it went in");

  // Without marking, nothing of a lost character or a stray byte is left.
  const std::string unmarked =
      testing_support::typed(terminal, std::make_unique<fuzz::PlannedSource>(plan), 1 + chunk % 300, false);
  if (unmarked.find(console::Terminal::kLost) != std::string::npos) fuzz::fail("a mark left unmarked");
  return 0;
}
