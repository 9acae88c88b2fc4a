// Preloaded into a program (LD_PRELOAD) by the fault driver: every
// allocation made on a thread other than the process's first fails, as if
// memory ran out just where a helper thread of the console layer works.
// Allocations on the first thread go to the C library's allocator as usual.
#include <pthread.h>

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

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

extern "C" {

void* malloc(std::size_t size) { return refused() ? nullptr : __libc_malloc(size); }
void* calloc(std::size_t count, std::size_t size) { return refused() ? nullptr : __libc_calloc(count, size); }
void* realloc(void* block, std::size_t size) { return refused() ? nullptr : __libc_realloc(block, size); }
void free(void* block) { __libc_free(block); }
void* memalign(std::size_t alignment, std::size_t size) {
  return refused() ? nullptr : __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  if (refused()) return ENOMEM;
  void* const got = __libc_memalign(alignment, size);
  if (got == nullptr) return ENOMEM;
  *block = got;
  return 0;
}

}  // extern "C"
