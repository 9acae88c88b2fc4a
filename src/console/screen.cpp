// Where the cursor stands on the terminal standard output and standard
// error share.
#include "console/screen.hpp"

#include <atomic>

namespace console {
namespace {

// Written and read on the program's thread (a terminal is never written
// behind), atomic all the same: a message may come from anywhere.
std::atomic<bool> inside_a_line{false};

}  // namespace

bool Screen::mid_line() { return inside_a_line.load(std::memory_order_relaxed); }

void Screen::shown(std::string_view bytes) {
  if (!bytes.empty()) inside_a_line.store(bytes.back() != '\n', std::memory_order_relaxed);
}

}  // namespace console
