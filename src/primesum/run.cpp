// The program: pairs of numbers read until the end, each range walked and
// closed by an empty line.
#include <cstdint>
#include <optional>

#include "console/messages.hpp"
#include "console/parse.hpp"
#include "console/quote.hpp"
#include "primesum/primesum.hpp"

namespace primesum {
namespace {

// The next number, or nothing at the end of the input; a token that is no
// 32-bit integer is refused (typed at a terminal, the number is read from
// the next token typed instead).
std::optional<std::int32_t> number(console::Input& in) {
  return console::read_value(
      in,
      console::whole_token(console::parse_int32),
      [](const console::Token& token) {
        return console::got(console::_("expected an integer from -2147483648 to 2147483647"), token);
      });
}

}  // namespace

void run(console::Input& in, console::Output& out) {
  // A file saved as UTF-8 by Notepad starts with a byte-order mark: the
  // numbers are read past it.
  in.pass_bom();
  for (;;) {
    const auto first_read = number(in);
    if (!first_read) return;
    std::int64_t first = *first_read;
    if (first == 0) {
      // A pair starting with 0 ends the run; its second number is read
      // (when there is one) but not looked at.
      (void)in.token();
      return;
    }
    const auto last_read = number(in);
    if (!last_read) console::bad_end(console::_("expected the second number of the pair"), in);
    std::int64_t last = *last_read;

    // Truncating remainders: only positive odd bounds are moved.
    if (first % 2 == 1) first += 1;
    if (last % 2 == 1) last -= 1;
    walk(first, last, out);
    out.put('\n');
  }
}

}  // namespace primesum
