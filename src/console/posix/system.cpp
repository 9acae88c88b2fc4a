// The POSIX side of console/system.hpp.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.hpp"
#include "console/messages.hpp"
#include "console/posix/posix.hpp"
#include "console/program.hpp"
#include "console/screen.hpp"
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

int open_file(const char* path, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

std::size_t FdSource::read(char* buffer, std::size_t size) {
  if (unknown_ != 0) throw Failure(format(_("read error: %s"), {posix::error_text(unknown_)}));
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    const int error = errno;  // before the exception's own allocation may change it
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      wait_for(fd_, POLLIN);
      continue;
    }
    throw Failure(format(_("read error: %s"), {posix::error_text(error)}));
  }
}

FdSource::FdSource(int fd, std::uint64_t ahead_after, bool typed, bool shared)
    : fd_(fd), ahead_after_(ahead_after), typed_(typed), shared_(shared) {
  // Only a regular file: a pipe or a terminal has no position, and some
  // devices take a seek and do nothing with it. A regular file that says it
  // cannot seek (ESPIPE: a kernel's trace pipe, a FUSE stream) is read as a
  // stream, as a pipe is. Where the descriptor cannot be told or its
  // position read for any other reason, whether and where the input is to
  // be left cannot be known: the first read fails instead of reading on
  // unseen and leaving a file shared with a later command anywhere.
  struct stat status;
  if (::fstat(fd_, &status) != 0) {
    unknown_ = errno;
  } else if (S_ISREG(status.st_mode)) {
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here >= 0) {
      seekable_ = true;
      start_ = static_cast<std::uint64_t>(here);
    } else if (errno != ESPIPE) {
      unknown_ = errno;
    }
  }
  shared_ = shared_ && seekable_;
  // Read ahead on a thread of its own only where no read waits: a stream
  // may wait for its next bytes, and the thread's read would then hold the
  // output back (nothing is sent before it) and the end of the run (the
  // thread stops once its read returns).
  if (!seekable_) ahead_after_ = kNever;
}

std::optional<std::uint64_t> FdSource::shared_size() const {
  if (!shared_) return std::nullopt;
  struct stat status;
  if (::fstat(fd_, &status) != 0 || static_cast<std::uint64_t>(status.st_size) < start_) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size) - start_;
}

std::size_t FdSource::read_at(char* buffer, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer, size, static_cast<off_t>(start_ + offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    const int error = errno;  // before the exception's own allocation may change it
    if (error == EINTR) continue;
    throw Failure(format(_("read error: %s"), {posix::error_text(error)}));
  }
}

void FdSource::seek(std::uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(start_ + offset), SEEK_SET) < 0) {
    const int error = errno;
    throw Failure(format(_("read error: %s"), {posix::error_text(error)}));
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
      if (++idle >= kMaxIdleWrites) throw WriteError(_("the output takes no bytes"));
      continue;
    }
    const int error = errno;  // before the exception's own allocation may change it
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      wait_for(fd_, POLLOUT);
      continue;
    }
    throw WriteError(posix::error_text(error), error == EPIPE);
  }
}

void FdSink::finish() {
  if (owned_ && fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      const int error = errno;
      if (error != EINTR) throw WriteError(posix::error_text(error));
    }
  }
}

}  // namespace posix

namespace system {
namespace {


// The stack of a helper thread: ample for a read or write call and the
// error it may throw.
[[maybe_unused]] constexpr std::size_t kHelperStack = std::size_t{256} << 10;

// Whether standard output was open when the program started (prepare()
// says), and so is the program's to close once written.
bool output_was_open = false;

}  // namespace

bool spare_processor() {
#if defined(__linux__)
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 1;
#endif
  return ::sysconf(_SC_NPROCESSORS_ONLN) > 1;
}

namespace {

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
    const bool open = ::fcntl(fd, F_GETFD) >= 0 || errno != EBADF;
    if (fd == 1) output_was_open = open;
    if (open) continue;
    // The lowest free descriptor is `fd` itself: the ones below are open.
    (void)posix::open_file("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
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
  // One heap for every thread: a helper's first allocation would otherwise
  // reserve an arena of its own, 64 MiB of address space, for the few
  // small blocks it asks for.
  (void)::mallopt(M_ARENA_MAX, 1);
#endif
}


std::string_view program_name(int argc, char** argv, std::string_view fallback) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return fallback;
  return program_name_of(argv[0], /*windows=*/false, fallback);
}

Request read_arguments(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
  return console::read_arguments(arguments, /*windows=*/false, std::getenv("POSIXLY_CORRECT") != nullptr);
}

HelpEnd help_end(const char* posix, const char* /*windows*/) {
  return {N_("Options:\n"
             "  --help     write this help and exit\n"
             "  --version  write the version and exit\n"
             "No other option, and no operand, is taken.\n"),
          posix, N_("More in the manual: man %1$s\n")};
}

std::unique_ptr<Charset> gbk() { return posix::iconv_charset("GBK"); }

std::unique_ptr<Terminal> typing_terminal() {
  if (::isatty(0) != 1) return nullptr;
  const std::string codeset = posix::locale_codeset();
  if (codeset.empty() || posix::needs_no_converting(codeset)) return nullptr;
  auto shown = posix::iconv_charset(codeset.c_str());
  auto own = gbk();
  // Without the C library's converters, typed bytes are read as they are.
  if (shown == nullptr || own == nullptr) return nullptr;
  return std::make_unique<Terminal>(std::move(shown), std::move(own));
}

namespace {

// Whether descriptors `a` and `b` are open on one and the same terminal.
bool same_terminal(int a, int b) {
  if (::isatty(a) != 1 || ::isatty(b) != 1) return false;
  struct stat first;
  struct stat second;
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

// Whether standard output and standard error are one terminal, whose
// screen (console/screen.hpp) a message starts on a line of its own on.
bool one_screen() { return same_terminal(1, 2); }

// Whether the terminal `fd` is open on shows what is typed there (echo,
// which a program asking for a password, or one typing at ours, turns off).
bool echoes(int fd) {
  termios mode{};
  return ::tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}

}  // namespace

std::unique_ptr<Source> standard_input(Terminal* terminal, bool mark_lost) {
  // A regular file with a processor to spare is read ahead, and may be
  // read in two places at once, where it can seek (FdSource).
  const std::uint64_t ahead_after = threaded_after(0, /*pipes=*/false, kReadAheadAfter);
  std::unique_ptr<Source> raw = std::make_unique<posix::FdSource>(
      0, ahead_after, ::isatty(0) == 1, /*shared=*/ahead_after != Source::kNever && terminal == nullptr);
  // Typed at the screen's terminal, the input shows there as it is typed.
  if (one_screen() && same_terminal(0, 1) && echoes(0)) raw = std::make_unique<EchoedSource>(std::move(raw));
  if (terminal == nullptr) return raw;
  return std::make_unique<TypedSource>(std::move(raw), *terminal, mark_lost);
}

std::unique_ptr<Sink> standard_output(Terminal* terminal) {
  const bool tty = ::isatty(1) == 1;
  // Closed at finish(), after the last write: a file system that reports a
  // failed write only when the file is closed (NFS, some FUSE ones) has it
  // said as a write error. Not the stand-in prepare() opened for a closed
  // standard output, nor where prepare() has not looked.
  const bool close = output_was_open;
  std::unique_ptr<Sink> sink;
  if (tty && terminal != nullptr) {
    sink = std::make_unique<ShownSink>(std::make_unique<posix::FdSink>(1, close), *terminal);
  } else {
    const bool utf8 = tty && posix::locale_codeset() == "UTF-8";
    sink = std::make_unique<posix::FdSink>(1, close, utf8 ? PromptForm::utf8 : PromptForm::gbk, nullptr,
                                           threaded_after(1, /*pipes=*/true, kWriteBehindAfter));
  }
  if (one_screen()) sink = std::make_unique<ScreenSink>(std::move(sink));
  return sink;
}

std::unique_ptr<Sink> create_file(const char* name, std::string& reason) {
  const int fd = posix::open_file(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = posix::error_text(errno);
    return nullptr;
  }
  return std::make_unique<posix::FdSink>(fd, /*owned=*/true, PromptForm::gbk, nullptr, threaded_after(fd, true, kWriteBehindAfter));
}

void write_error_line(std::string_view text) {
  // The line is in the locale's set already, the terminal's too. Where the
  // cursor stands inside a line, a line end first.
  char line[1025];
  const std::size_t first = Screen::mid_line() ? 1 : 0;
  line[0] = '\n';
  const std::size_t size = first + std::min(text.size(), sizeof line - 2);
  std::memcpy(line + first, text.data(), size - first);
  line[size] = '\n';
  Screen::shown("\n");
  std::size_t done = 0;
  while (done < size + 1) {
    const ssize_t n = ::write(2, line + done, size + 1 - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking standard error (one a pipe's other end shares with
      // standard output, say) that is full: the line waits for room, as
      // the output does.
      posix::wait_for(2, POLLOUT);
      continue;
    }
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
