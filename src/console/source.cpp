// The sources every platform has: the defaults of a source that is not
// shared, and text in memory.
#include "console/source.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace console {

std::size_t Source::read_at(char*, std::size_t, std::uint64_t) {
  throw std::logic_error("read_at of a source that is not shared");
}

void Source::seek(std::uint64_t) { throw std::logic_error("seek of a source that cannot seek"); }

std::size_t MemorySource::read(char* buffer, std::size_t size) {
  const std::size_t n = std::min({size, chunk_, text_.size()});
  if (n == 0) return 0;  // an empty text may have no storage at all
  std::memcpy(buffer, text_.data(), n);
  text_.remove_prefix(n);
  return n;
}

}  // namespace console
