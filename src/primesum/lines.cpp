// The line writer for any number and addend, off the common path.
#include "primesum/lines.hpp"

namespace primesum {

char* put_any_line(char* p, std::int64_t n, std::int64_t j) {
  p = std::to_chars(p, p + 20, n).ptr;
  *p++ = '=';
  p = std::to_chars(p, p + 20, j).ptr;
  *p++ = '+';
  p = std::to_chars(p, p + 20, n - j).ptr;
  *p++ = '\n';
  return p;
}

}  // namespace primesum
