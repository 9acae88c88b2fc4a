// The C library's allocation functions, replaced for a library preloaded
// into a program (LD_PRELOAD): each allocation fails, as if memory ran out
// just there, where refused() says so, and goes to the C library's own
// allocator otherwise. The one file that includes this defines refused().
#pragma once

#include <unistd.h>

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

// Whether this allocation fails (with errno ENOMEM set).
bool refused();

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
void* valloc(std::size_t size) { return memalign(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), size); }
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  if (refused()) return ENOMEM;
  void* const got = __libc_memalign(alignment, size);
  if (got == nullptr) return ENOMEM;
  *block = got;
  return 0;
}

}  // extern "C"
