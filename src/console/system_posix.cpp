// The POSIX side of console/system.hpp.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/failure.hpp"
#include "console/posix.hpp"
#include "console/program.hpp"
#include "console/system.hpp"

namespace console {
namespace posix {
namespace {

// Waits until `fd` is ready for `events`; a failure of poll itself is left
// to the next read or write to report.
void wait_for(int fd, short events) {
  pollfd entry{fd, events, 0};
  while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::size_t FdSource::read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_for(fd_, POLLIN);
      continue;
    }
    throw Failure(std::string("read error: ") + std::strerror(errno));
  }
}

bool FdSource::may_wait() {
  pollfd entry{fd_, POLLIN, 0};
  int ready;
  while ((ready = ::poll(&entry, 1, 0)) < 0 && errno == EINTR) {
  }
  // Anything but a plain "nothing yet" (an error, a hang-up, bytes) is
  // for the read itself to find at once.
  return ready == 0;
}

FdSink::FdSink(int fd, bool owned, PromptForm prompts, WriteCall call, std::uint64_t behind_after)
    : fd_(fd), owned_(owned), prompts_(prompts), call_(call != nullptr ? call : &::write), behind_after_(behind_after) {}

void FdSink::write(const char* data, std::size_t size) {
  int idle = 0;
  while (size > 0) {
    const ssize_t n = call_(fd_, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      idle = 0;
      continue;
    }
    if (n == 0) {
      if (++idle >= kMaxIdleWrites) throw WriteError("the output takes no bytes");
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_for(fd_, POLLOUT);
      continue;
    }
    throw WriteError(std::strerror(errno), errno == EPIPE);
  }
}

void FdSink::finish() {
  if (owned_ && fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throw WriteError(std::strerror(errno));
  }
}

}  // namespace posix

namespace system {
namespace {

// Whether the user's locale shows UTF-8. Only the character type category is
// looked at, and it is put back to "C" after, so nothing else the program
// does depends on the locale.
bool locale_is_utf8() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* const codeset = ::nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

// The stack of a helper thread: ample for a read or write call and the
// error it may throw.
[[maybe_unused]] constexpr std::size_t kHelperStack = std::size_t{256} << 10;

// Whether this process may run on more than one processor at once.
bool spare_processor() {
#if defined(__linux__)
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 1;
#endif
  return ::sysconf(_SC_NPROCESSORS_ONLN) > 1;
}

// The type bits of what `fd` is open on, or 0.
mode_t file_type(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 ? status.st_mode & S_IFMT : 0;
}

// When a helper thread takes over reading or writing `fd` (see
// kReadAheadAfter): only for regular files and (for writing) pipes, whose
// bytes nobody waits to see one by one, and only with a processor for it.
std::uint64_t threaded_after(int fd, bool pipes, std::uint64_t after) {
  const mode_t type = file_type(fd);
  return (type == S_IFREG || (pipes && type == S_IFIFO)) && spare_processor() ? after : Sink::kNever;
}

}  // namespace

void prepare() {
  // A closed standard descriptor is opened on /dev/null for the opposite
  // use: reading a closed standard input, or writing a closed standard
  // output, still fails and is reported, and files opened later never land
  // on 0, 1 or 2.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself: the ones below are open.
    (void)::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
  }
  std::signal(SIGXFSZ, SIG_IGN);
#if defined(__GLIBC__)
  // The console layer's helper threads only read and write: a small stack
  // each, instead of the default 8 MiB of address space, which a process
  // run under an address-space limit may not have to spare.
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) == 0) {
    (void)::pthread_attr_setstacksize(&attributes, kHelperStack);
    (void)::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
  }
#endif
}

std::string program_name(int argc, char** argv, std::string_view fallback) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return std::string(fallback);
  return program_name_of(argv[0], /*windows=*/false, fallback);
}

bool asks_for_help(std::string_view argument) { return argument == "--help"; }

std::unique_ptr<Source> standard_input() {
  return std::make_unique<posix::FdSource>(0, threaded_after(0, /*pipes=*/false, kReadAheadAfter));
}

std::unique_ptr<Sink> standard_output() {
  const bool utf8 = ::isatty(1) == 1 && locale_is_utf8();
  return std::make_unique<posix::FdSink>(1, false, utf8 ? PromptForm::utf8 : PromptForm::gbk, nullptr,
                                         threaded_after(1, /*pipes=*/true, kWriteBehindAfter));
}

std::unique_ptr<Sink> create_file(const char* name, std::string& reason) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<posix::FdSink>(fd, /*owned=*/true, PromptForm::gbk, nullptr, threaded_after(fd, true, kWriteBehindAfter));
}

void write_error_line(std::string_view text) {
  char line[1024];
  const std::size_t size = std::min(text.size(), sizeof line - 1);
  std::memcpy(line, text.data(), size);
  line[size] = '\n';
  std::size_t done = 0;
  while (done < size + 1) {
    const ssize_t n = ::write(2, line + done, size + 1 - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to complain to
    done += static_cast<std::size_t>(n);
  }
}

namespace {

// `size` rounded up to whole pages: what a mapping of `size` bytes takes.
std::size_t whole_pages(std::size_t size) {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

void* allocate_block(std::size_t size) {
  // Mapped directly, zeroed by the system, and aligned to 2 MiB so that the
  // system can back it with huge pages: mapped 2 MiB larger, then the
  // unaligned head and tail are given back, so only `size` bytes (in whole
  // pages, as the system counts them) stay reserved.
  constexpr std::size_t kHuge = std::size_t{1} << 21;
  size = whole_pages(size);
  void* const mapped = ::mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHuge - 1) & ~(std::uintptr_t{kHuge} - 1);
  if (aligned != start) ::munmap(mapped, aligned - start);
  const std::uintptr_t tail = start + size + kHuge - (aligned + size);
  if (tail != 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* const block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // One page fault per 2 MiB instead of 512; only advice, so its result
  // does not matter.
  (void)::madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

void free_block(void* block, std::size_t size) {
  if (block != nullptr) ::munmap(block, whole_pages(size));
}

}  // namespace system
}  // namespace console
