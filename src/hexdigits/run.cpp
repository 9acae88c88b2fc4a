// The nibble printer: the prompts, the count, and the numbers read one way
// or another, each written as eight hexadecimal digits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/failure.hpp"
#include "console/messages.hpp"
#include "console/parse.hpp"
#include "console/quote.hpp"
#include "hexdigits/digits.hpp"
#include "hexdigits/hexdigits.hpp"
#include "hexdigits/pieces.hpp"
#include "hexdigits/spell.hpp"

namespace hexdigits {
namespace {

// The prompts: the GBK bytes, and the same text in UTF-8.
constexpr console::Prompt kAskCount{
    "\xc7\xeb\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xb4\xa6\xc0\xed\xca\xfd\xd7\xd6\xb5\xc4\xd7\xe9\xca\xfd"
    ": ",
    "请输入需要处理数字的组数: "};
constexpr console::Prompt kAskNumbers{
    "\xc7\xeb\xca\xe4\xc8\xeb\xd0\xe8\xd2\xaa\xb4\xa6\xc0\xed\xca\xfd\xd7\xd6:\n",
    "请输入需要处理数字:\n"};

}  // namespace

char* format_digits(char* out, std::uint32_t value) { return put_line(out, value); }

void run(console::Input& in, console::Output& out) { run(in, out, best_path()); }

void run(console::Input& in, console::Output& out, Path path, const Sharing& sharing) {
  const PlainNumbers plain_numbers = plain_numbers_on(path);
  out.prompt(kAskCount);
  // A file saved as UTF-8 by Notepad starts with a byte-order mark: the
  // numbers are read past it.
  in.pass_bom();
  const auto count = console::read_value(
      in,
      console::whole_token(console::parse_int32),
      [](const console::Token& token) {
        return console::got(console::_("expected the number of groups, an integer from -2147483648 to 2147483647"),
                            token);
      });
  if (!count) console::bad_end(console::_("expected the number of groups"), in);
  out.prompt(kAskNumbers);
  // A long input from a file is read on both processors; what they leave,
  // and any other input, one number after another.
  for (std::int32_t done = numbers_in_pieces(in, out, *count, path, sharing); done < *count;) {
    // Plain numbers straight from the buffer; the rest, and whatever would
    // need a read, through the token reader.
    done += plain_numbers(in, out, *count - done);
    if (done == *count) break;
    const auto value = console::read_value(
        in,
        console::whole_token(
            [](std::string_view text) { return console::parse_integer(text, INT32_MIN, UINT32_MAX); }),
        [](const console::Token& token) { return console::got(expected_number(), token); });
    if (!value) {
      throw console::Failure(console::format(console::_("expected %s numbers, got end of input after %s (line %s)"),
                                             {std::to_string(*count), std::to_string(done),
                                              std::to_string(in.last_line())}));
    }
    out.commit(format_digits(out.reserve(16), static_cast<std::uint32_t>(*value)));
    ++done;
  }
}

}  // namespace hexdigits
