// Preloaded into a program (LD_PRELOAD) by the fault driver: every
// allocation made on a thread other than the process's first fails, as if
// memory ran out just where a helper thread of the console layer works.
// Allocations on the first thread go to the C library's allocator as usual.
#include <pthread.h>

#include <cerrno>
#include <cstddef>

#include "failing_allocator.hpp"

namespace {

pthread_t first_thread;
bool started = false;  // until then, only the first thread runs

// Runs on the first thread, when the library is loaded.
[[gnu::constructor]] void remember_first_thread() {
  first_thread = ::pthread_self();
  started = true;
}

bool refused() {
  if (!started || ::pthread_equal(::pthread_self(), first_thread) != 0) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace
