// Preloaded into a program (LD_PRELOAD) by the fault driver: counts every
// allocation of the process (malloc, calloc, realloc and the aligned ones;
// operator new comes through malloc), on every thread, and fails one of
// them, as if memory ran out just there.
//
//   FAIL_ALLOCATION=N      the N-th allocation (from 1) fails; none when
//                          unset or 0
//   ALLOCATIONS_FILE=PATH  at exit, the number of allocations made is
//                          written to PATH, in decimal
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "failing_allocator.hpp"

namespace {

std::atomic<std::uint64_t> made{0};
std::uint64_t fail_at = 0;
std::atomic<bool> read_settings{false};

std::uint64_t number(const char* text) {
  std::uint64_t n = 0;
  for (; text != nullptr && *text >= '0' && *text <= '9'; ++text) n = n * 10 + static_cast<std::uint64_t>(*text - '0');
  return n;
}

// Whether this allocation is the one that fails. The setting is read at
// the first allocation, on the first thread (getenv allocates nothing).
bool refused() {
  if (!read_settings.load(std::memory_order_acquire)) {
    fail_at = number(std::getenv("FAIL_ALLOCATION"));
    read_settings.store(true, std::memory_order_release);
  }
  if (made.fetch_add(1, std::memory_order_relaxed) + 1 != fail_at) return false;
  errno = ENOMEM;
  return true;
}

[[gnu::destructor]] void write_count() {
  const char* const path = std::getenv("ALLOCATIONS_FILE");
  if (path == nullptr) return;
  char digits[24];
  char* end = digits + sizeof digits;
  char* start = end;
  std::uint64_t n = made.load();
  do {
    *--start = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, start, static_cast<std::size_t>(end - start));
  ::close(fd);
}

}  // namespace
