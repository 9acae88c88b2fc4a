// Preloaded into a program (LD_PRELOAD) by the fault driver: counts the I/O
// calls the program makes through the C library's entry points (read,
// pread, write, open, close, fstat, lseek, mmap and their 64-bit and
// fortified names), on every thread, and makes one of them go wrong:
//
//   FAIL_IO=N           the N-th counted call (from 1) goes wrong; none
//                       when unset or 0
//   FAIL_IO_AS=HOW      how, and so which calls are counted:
//                         error      any call fails with a realistic errno
//                                    (EIO for read, pread, write, close and
//                                    lseek, EACCES for open, EOVERFLOW for
//                                    fstat, ENOMEM for mmap);
//                         one, half  a read, pread or write of 2 bytes or
//                                    more moves 1 byte, or half of them;
//                         interrupt  a read, pread, write or open fails with
//                                    EINTR before doing anything, a close
//                                    with EINTR after closing (as Linux's
//                                    does)
//                         cannot-seek  only lseek is counted, and fails
//                                    with ESPIPE (a regular file that cannot
//                                    seek: a trace pipe, a FUSE stream)
//   IO_OUTPUT_FILE=PATH the program's output is the file it opens as PATH
//                       (capwords' own); standard output when unset
//   IO_CALLS_FILE=PATH  at exit, written to PATH: the number of calls
//                       counted, and the call that went wrong with its
//                       descriptor ("write 2"), or "none", followed by
//                       " output" where that descriptor was the output's;
//                       then the number of reads (read, pread) of
//                       standard input made on a thread other than the
//                       program's first
//
// The C library's own calls (the locale files setlocale reads, iconv's
// modules, malloc's mappings, the dynamic loader) go straight to the kernel
// and are neither counted nor reached.
// The fortified headers would define open and read themselves.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

enum class How { none, error, one, half, interrupt, cannot_seek };

std::atomic<std::uint64_t> counted{0};
std::atomic<bool> ready{false};
std::uint64_t fail_at = 0;
How how = How::none;
// The call that went wrong, for the driver.
std::atomic<const char*> failed_name{nullptr};
std::atomic<int> failed_fd{-1};
std::atomic<bool> failed_output{false};
// The program's output: standard output, or the descriptor of the file
// named by IO_OUTPUT_FILE while it is open.
const char* output_file = nullptr;
std::atomic<int> output_fd{1};
// Reads of standard input made off the program's first thread (read ahead,
// shared reading).
std::atomic<std::uint64_t> input_reads_elsewhere{0};

std::uint64_t number(const char* text) {
  std::uint64_t n = 0;
  for (; text != nullptr && *text >= '0' && *text <= '9'; ++text) n = n * 10 + static_cast<std::uint64_t>(*text - '0');
  return n;
}

void read_settings() {
  if (ready.load(std::memory_order_acquire)) return;
  fail_at = number(std::getenv("FAIL_IO"));
  output_file = std::getenv("IO_OUTPUT_FILE");
  if (output_file != nullptr) output_fd.store(-1);
  const char* const as = std::getenv("FAIL_IO_AS");
  how = as == nullptr                        ? How::none
        : std::strcmp(as, "error") == 0      ? How::error
        : std::strcmp(as, "one") == 0        ? How::one
        : std::strcmp(as, "half") == 0       ? How::half
        : std::strcmp(as, "interrupt") == 0  ? How::interrupt
        : std::strcmp(as, "cannot-seek") == 0 ? How::cannot_seek
                                              : How::none;
  ready.store(true, std::memory_order_release);
}

// What a call may be made to do: every call can fail; a transfer of 2 bytes
// or more can move less; a call that waits can be interrupted; a seek can
// find the file cannot seek.
struct Kind {
  bool transfer;       // read, pread, write of 2 bytes or more
  bool interruptible;  // read, pread, write, open, close
  bool seek = false;   // lseek
};

// Counts a call of `name` on `fd` when it is one `how` applies to, and says
// whether it is the one to go wrong.
bool goes_wrong(const char* name, int fd, Kind kind) {
  read_settings();
  if (how == How::none) return false;
  const bool applies = how == How::error || ((how == How::one || how == How::half) && kind.transfer) ||
                       (how == How::interrupt && kind.interruptible) || (how == How::cannot_seek && kind.seek);
  if (!applies) return false;
  if (counted.fetch_add(1, std::memory_order_relaxed) + 1 != fail_at) return false;
  failed_name.store(name);
  failed_fd.store(fd);
  failed_output.store(fd >= 0 && fd == output_fd.load());
  return true;
}

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// How many bytes a transfer of `size` that goes wrong moves.
std::size_t shortened(std::size_t size) { return how == How::one ? 1 : size / 2; }

// The errno of a failed call, or -1 for a call that does not fail.
int failure(int error) {
  if (how == How::interrupt) return EINTR;
  if (how == How::error) return error;
  return -1;
}

void write_text(int fd, const char* text) {
  // Straight to the kernel: nothing here is counted.
  (void)::syscall(SYS_write, fd, text, std::strlen(text));
}

// Writes `n` in decimal and a line end.
void write_number(int fd, std::uint64_t n) {
  char digits[24];
  char* start = digits + sizeof digits;
  *--start = '\0';
  *--start = '\n';
  do {
    *--start = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  write_text(fd, start);
}

[[gnu::destructor]] void write_calls() {
  const char* const path = std::getenv("IO_CALLS_FILE");
  if (path == nullptr) return;
  const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd < 0) return;
  write_number(fd, counted.load());
  const char* const name = failed_name.load();
  if (name == nullptr) {
    write_text(fd, "none\n");
  } else {
    write_text(fd, name);
    char descriptor[16];
    int value = failed_fd.load();
    char* at = descriptor + sizeof descriptor;
    *--at = '\0';
    *--at = '\n';
    const bool negative = value < 0;
    if (negative) value = -value;
    do {
      *--at = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    if (negative) *--at = '-';
    *--at = ' ';
    if (failed_output.load()) {
      *(descriptor + sizeof descriptor - 2) = '\0';
      write_text(fd, at);
      write_text(fd, " output\n");
    } else {
      write_text(fd, at);
    }
  }
  write_number(fd, input_reads_elsewhere.load());
  (void)::syscall(SYS_close, fd);
}

using ReadCall = ssize_t (*)(int, void*, std::size_t);
using PreadCall = ssize_t (*)(int, void*, std::size_t, off_t);
using WriteCall = ssize_t (*)(int, const void*, std::size_t);
using OpenCall = int (*)(const char*, int, ...);
using OpenatCall = int (*)(int, const char*, int, ...);
using CloseCall = int (*)(int);
using FstatCall = int (*)(int, struct stat*);
using LseekCall = off_t (*)(int, off_t, int);
using MmapCall = void* (*)(void*, std::size_t, int, int, int, off_t);

ssize_t do_read(const char* name, ReadCall call, int fd, void* buffer, std::size_t size) {
  if (fd == 0 && ::syscall(SYS_gettid) != ::getpid()) input_reads_elsewhere.fetch_add(1, std::memory_order_relaxed);
  if (!goes_wrong(name, fd, {size >= 2, true})) return call(fd, buffer, size);
  if (const int error = failure(EIO); error >= 0) {
    errno = error;
    return -1;
  }
  return call(fd, buffer, shortened(size));
}

ssize_t do_pread(const char* name, PreadCall call, int fd, void* buffer, std::size_t size, off_t offset) {
  if (fd == 0 && ::syscall(SYS_gettid) != ::getpid()) input_reads_elsewhere.fetch_add(1, std::memory_order_relaxed);
  if (!goes_wrong(name, fd, {size >= 2, true})) return call(fd, buffer, size, offset);
  if (const int error = failure(EIO); error >= 0) {
    errno = error;
    return -1;
  }
  return call(fd, buffer, shortened(size), offset);
}

int do_open(const char* name, int fd_at, const char* path, int flags, mode_t mode) {
  static const auto call = real<OpenatCall>("openat");
  if (goes_wrong(name, -1, {false, true})) {
    errno = failure(EACCES);
    return -1;
  }
  const int fd = call(fd_at, path, flags, mode);
  if (fd >= 0 && output_file != nullptr && std::strcmp(path, output_file) == 0) output_fd.store(fd);
  return fd;
}

// The mode argument of an open that creates a file.
mode_t mode_of(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, std::size_t size) {
  static const auto call = real<ReadCall>("read");
  return do_read("read", call, fd, buffer, size);
}

ssize_t __read_chk(int fd, void* buffer, std::size_t size, std::size_t /*room*/) {
  static const auto call = real<ReadCall>("read");
  return do_read("read", call, fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) {
  static const auto call = real<PreadCall>("pread");
  return do_pread("pread", call, fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, std::size_t size, off_t offset) {
  static const auto call = real<PreadCall>("pread64");
  return do_pread("pread", call, fd, buffer, size, offset);
}

ssize_t __pread64_chk(int fd, void* buffer, std::size_t size, off_t offset, std::size_t /*room*/) {
  static const auto call = real<PreadCall>("pread64");
  return do_pread("pread", call, fd, buffer, size, offset);
}

ssize_t write(int fd, const void* data, std::size_t size) {
  static const auto call = real<WriteCall>("write");
  if (!goes_wrong("write", fd, {size >= 2, true})) return call(fd, data, size);
  if (const int error = failure(EIO); error >= 0) {
    errno = error;
    return -1;
  }
  return call(fd, data, shortened(size));
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_of(flags, arguments);
  va_end(arguments);
  return do_open("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_of(flags, arguments);
  va_end(arguments);
  return do_open("open", AT_FDCWD, path, flags, mode);
}

int __open_2(const char* path, int flags) { return do_open("open", AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return do_open("open", AT_FDCWD, path, flags, 0); }

int openat(int fd_at, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_of(flags, arguments);
  va_end(arguments);
  return do_open("open", fd_at, path, flags, mode);
}

int close(int fd) {
  static const auto call = real<CloseCall>("close");
  const bool wrong = goes_wrong("close", fd, {false, true});
  if (output_file != nullptr) {
    int open_output = fd;
    (void)output_fd.compare_exchange_strong(open_output, -1);
  }
  if (!wrong) return call(fd);
  // Linux closes the descriptor whatever close then says.
  (void)call(fd);
  errno = failure(EIO);
  return -1;
}

int fstat(int fd, struct stat* status) noexcept {
  static const auto call = real<FstatCall>("fstat");
  if (!goes_wrong("fstat", fd, {false, false})) return call(fd, status);
  errno = EOVERFLOW;
  return -1;
}

// The same structure as stat on a 64-bit system.
int fstat64(int fd, struct stat64* status) noexcept { return fstat(fd, reinterpret_cast<struct stat*>(status)); }

off_t lseek(int fd, off_t offset, int whence) noexcept {
  static const auto call = real<LseekCall>("lseek");
  if (!goes_wrong("lseek", fd, {false, false, true})) return call(fd, offset, whence);
  errno = how == How::cannot_seek ? ESPIPE : EIO;
  return -1;
}

off_t lseek64(int fd, off_t offset, int whence) noexcept { return lseek(fd, offset, whence); }

void* mmap(void* address, std::size_t size, int protection, int flags, int fd, off_t offset) noexcept {
  static const auto call = real<MmapCall>("mmap");
  if (!goes_wrong("mmap", fd, {false, false})) return call(address, size, protection, flags, fd, offset);
  errno = ENOMEM;
  return MAP_FAILED;
}

void* mmap64(void* address, std::size_t size, int protection, int flags, int fd, off_t offset) noexcept {
  return mmap(address, size, protection, flags, fd, offset);
}

}  // extern "C"
