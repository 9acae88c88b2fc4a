// Preloaded into Wine's processes by the tests' wine-run when WINE_ERR_LOG
// names a file: the lines Wine writes about itself ("0024:err:module:..."),
// which go to file descriptor 2 whatever the Windows program's standard
// error is, are appended to that file instead, so that they mix with
// nothing the program writes. Everything else written goes where it was
// going. The file is not created: once it is gone, the lines are dropped.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Whether BYTES start as Wine's lines about itself do: one or two fields
// of hex digits (the thread, or the process and the thread), then a class,
// as in "0024:err:" or "0020:0024:fixme:".
bool is_wine_line(const char* bytes, std::size_t size) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  // The kind at `at`, or none. A line written before the process has a
  // thread ("err:virtual:virtual_alloc_first_teb wine: failed to map the
  // shared user data") starts with it.
  const auto kind_at = [&](std::size_t at) {
    for (const char* kind : {"err:", "fixme:", "warn:", "trace:"}) {
      const std::size_t length = std::strlen(kind);
      if (size - at >= length && std::memcmp(bytes + at, kind, length) == 0) return true;
    }
    return false;
  };
  if (kind_at(0)) return true;
  std::size_t at = 0;
  for (int field = 0; field < 2; ++field) {
    const std::size_t start = at;
    while (at < size && hex(bytes[at])) ++at;
    if (at == start || at == size || bytes[at] != ':') return false;
    ++at;
    if (kind_at(at)) return true;
  }
  return false;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, std::size_t size) {
  using Write = ssize_t (*)(int, const void*, std::size_t);
  static const Write real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
  if (fd == 2 && is_wine_line(static_cast<const char*>(buffer), size)) {
    if (const char* log = std::getenv("WINE_ERR_LOG")) {
      const int file = ::open(log, O_WRONLY | O_APPEND | O_CLOEXEC);
      if (file >= 0) {
        real(file, buffer, size);
        ::close(file);
      }
      return static_cast<ssize_t>(size);
    }
  }
  return real(fd, buffer, size);
}
