// The program: pairs of numbers read until the end, each range walked and
// closed by an empty line.
#include <cstdint>

#include "console/messages.hpp"
#include "console/parse.hpp"
#include "console/quote.hpp"
#include "primesum/primesum.hpp"

namespace primesum {

void run(console::Input& in, console::Output& out) {
  const char* const expected = console::_("expected an integer from -2147483648 to 2147483647");
  for (;;) {
    const auto a = in.token();
    if (!a) return;
    const auto first_read = console::parse_int32(a->text);
    if (!first_read || a->truncated) console::bad_token(expected, *a);
    std::int64_t first = *first_read;
    if (first == 0) {
      // A pair starting with 0 ends the run; its second number is read
      // (when there is one) but not looked at.
      (void)in.token();
      return;
    }
    const auto b = in.token();
    if (!b) console::bad_end(console::_("expected the second number of the pair"), in);
    const auto last_read = console::parse_int32(b->text);
    if (!last_read || b->truncated) console::bad_token(expected, *b);
    std::int64_t last = *last_read;

    // Truncating remainders: only positive odd bounds are moved.
    if (first % 2 == 1) first += 1;
    if (last % 2 == 1) last -= 1;
    walk(first, last, out);
    out.put('\n');
  }
}

}  // namespace primesum
