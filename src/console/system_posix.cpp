// The POSIX side of console/system.hpp.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <libintl.h>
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
#include <new>
#include <string>

#include "console/failure.hpp"
#include "console/messages.hpp"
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
    const int error = errno;  // before the exception's own allocation may change it
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      wait_for(fd_, POLLIN);
      continue;
    }
    throw Failure(format(_("read error: %s"), {std::strerror(error)}));
  }
}

FdSource::FdSource(int fd, std::uint64_t ahead_after, bool typed, bool shared)
    : fd_(fd), ahead_after_(ahead_after), typed_(typed), shared_(shared) {
  if (shared_) {
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0) {
      shared_ = false;
    } else {
      start_ = static_cast<std::uint64_t>(here);
    }
  }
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
    throw Failure(format(_("read error: %s"), {std::strerror(error)}));
  }
}

void FdSource::seek(std::uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(start_ + offset), SEEK_SET) < 0) {
    const int error = errno;
    throw Failure(format(_("read error: %s"), {std::strerror(error)}));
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
    throw WriteError(std::strerror(error), error == EPIPE);
  }
}

void FdSink::finish() {
  if (owned_ && fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      const int error = errno;
      if (error != EINTR) throw WriteError(std::strerror(error));
    }
  }
}

}  // namespace posix

namespace system {
namespace {

// The character set of the user's locale ("UTF-8", "ANSI_X3.4-1968", ...),
// or nothing. Only the character type category is looked at, and it is put
// back to "C" after, so nothing else the program does depends on the locale.
std::string locale_codeset() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return {};
  const char* const codeset = ::nl_langinfo(CODESET);
  std::string name = codeset != nullptr ? codeset : "";
  std::setlocale(LC_CTYPE, "C");
  return name;
}

bool locale_is_utf8() { return locale_codeset() == "UTF-8"; }

// Sets whose bytes are the programs' own: plain ASCII (the C locale), and
// GBK with its subset GB2312 and its superset GB18030, which agree with GBK
// on every GBK character.
bool needs_no_converting(const std::string& codeset) {
  for (const char* const own : {"ANSI_X3.4-1968", "ASCII", "US-ASCII", "GBK", "GB2312", "GB18030", "EUC-CN", "CP936"}) {
    if (codeset == own) return true;
  }
  return false;
}

// A character set as the C library's iconv converts it, through wchar_t,
// which is UCS-4 on the systems this builds for.
class IconvCharset : public Charset {
 public:
  static std::unique_ptr<IconvCharset> open(const char* name) {
    const iconv_t from = ::iconv_open("WCHAR_T", name);
    if (from == reinterpret_cast<iconv_t>(-1)) return nullptr;
    const iconv_t to = ::iconv_open(name, "WCHAR_T");
    if (to == reinterpret_cast<iconv_t>(-1)) {
      ::iconv_close(from);
      return nullptr;
    }
    return std::unique_ptr<IconvCharset>(new IconvCharset(from, to));
  }
  ~IconvCharset() override {
    ::iconv_close(from_);
    ::iconv_close(to_);
  }
  IconvCharset(const IconvCharset&) = delete;
  IconvCharset& operator=(const IconvCharset&) = delete;

  Decoded decode(std::string_view bytes) const override {
    (void)::iconv(from_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = std::min<std::size_t>(bytes.size(), 16);
    wchar_t code = 0;
    char* out = reinterpret_cast<char*>(&code);
    std::size_t out_left = sizeof code;
    // Room for one character: the call stops after the first.
    const std::size_t result = ::iconv(from_, &in, &in_left, &out, &out_left);
    const auto used = static_cast<std::size_t>(in - bytes.data());
    if (out_left == 0) return {static_cast<char32_t>(code), used};
    if (result == static_cast<std::size_t>(-1) && errno == EINVAL) return {kInvalid, 0};
    return {kInvalid, 1};
  }

  bool encode(char32_t code, std::string& out) const override {
    (void)::iconv(to_, nullptr, nullptr, nullptr, nullptr);
    auto wide = static_cast<wchar_t>(code);
    char* in = reinterpret_cast<char*>(&wide);
    std::size_t in_left = sizeof wide;
    char bytes[16];
    char* end = bytes;
    std::size_t room = sizeof bytes;
    if (::iconv(to_, &in, &in_left, &end, &room) == static_cast<std::size_t>(-1)) return false;
    (void)::iconv(to_, nullptr, nullptr, &end, &room);  // a stateful set's return to its start
    // glibc converts some characters (the tags, U+E0000 to U+E007F) to
    // nothing at all: the set has no place for them either.
    if (end == bytes) return false;
    out.append(bytes, static_cast<std::size_t>(end - bytes));
    return true;
  }

 private:
  IconvCharset(iconv_t from, iconv_t to) : from_(from), to_(to) {}
  iconv_t from_;
  iconv_t to_;
};

// The stack of a helper thread: ample for a read or write call and the
// error it may throw.
[[maybe_unused]] constexpr std::size_t kHelperStack = std::size_t{256} << 10;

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

namespace {

#ifndef CONSOLETOOLS_LOCALEDIR
#error "the build defines CONSOLETOOLS_LOCALEDIR, where the catalogues are installed"
#endif

constexpr const char* kDomain = "consoletools";

const char* translate(const char* message) { return ::dgettext(kDomain, message); }

// Where the catalogues are: share/locale beside the directory of the
// running executable, so a build tree or an archive unpacked anywhere finds
// its own; where that cannot be told, where they are installed.
std::string catalogue_directory() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<std::size_t>(n) == sizeof path) return CONSOLETOOLS_LOCALEDIR;
  std::string directory(path, static_cast<std::size_t>(n));
  directory.erase(directory.find_last_of('/') + 1);
  return directory + "../share/locale";
}

// Whether `locale` (a category's name) is one gettext translates nothing
// in: C and POSIX, and C.UTF-8, under which glibc also ignores LANGUAGE.
bool untranslated(const char* locale) {
  const std::string_view name = locale;
  return name == "C" || name == "POSIX" || name.starts_with("C.");
}

}  // namespace

void prepare_messages() {
  MessageSetup setup;
  // The programs' text in messages: converted into the locale's set, but
  // where that is plain ASCII (the C locale) or GBK's own. The converters
  // are made only when a message quotes that text.
  const std::string codeset = locale_codeset();
  if (!codeset.empty() && !needs_no_converting(codeset)) {
    setup.make_set = [codeset]() -> std::unique_ptr<Charset> {
      if (codeset == "UTF-8") return std::make_unique<Utf8>();
      return IconvCharset::open(codeset.c_str());
    };
    setup.make_gbk = [] { return gbk(); };
  }
  // The language, as gettext chooses it (LANGUAGE, LC_ALL, LC_MESSAGES,
  // LANG); only the messages' category is taken from the locale, so
  // numbers are read and written the same in every one.
  const char* const messages = std::setlocale(LC_MESSAGES, "");
  if (messages != nullptr && !untranslated(messages) && !codeset.empty()) {
    (void)::bindtextdomain(kDomain, catalogue_directory().c_str());
    (void)::bind_textdomain_codeset(kDomain, codeset.c_str());
    // The system's own error texts (strerror), in the same set.
    (void)::bind_textdomain_codeset("libc", codeset.c_str());
    setup.translate = translate;
  }
  const bool translating = setup.translate != nullptr;
  use_messages(std::move(setup));
  // Looked up now, while there is memory: the line of a run that has none
  // needs no allocation for its words.
  if (translating) (void)_("out of memory");
}

std::string_view program_name(int argc, char** argv, std::string_view fallback) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return fallback;
  return program_name_of(argv[0], /*windows=*/false, fallback);
}

bool asks_for_help(std::string_view argument) { return argument == "--help"; }

HelpEnd help_end(const char* posix, const char* /*windows*/) {
  return {posix, N_("More in the manual: man %1$s\n")};
}

std::unique_ptr<Charset> gbk() { return IconvCharset::open("GBK"); }

std::unique_ptr<Terminal> typing_terminal() {
  if (::isatty(0) != 1) return nullptr;
  const std::string codeset = locale_codeset();
  if (codeset.empty() || needs_no_converting(codeset)) return nullptr;
  auto shown = IconvCharset::open(codeset.c_str());
  auto own = gbk();
  // Without the C library's converters, typed bytes are read as they are.
  if (shown == nullptr || own == nullptr) return nullptr;
  return std::make_unique<Terminal>(std::move(shown), std::move(own));
}

std::unique_ptr<Source> standard_input(Terminal* terminal, bool mark_lost) {
  // A regular file with a processor to spare is read ahead, and may be
  // read in two places at once.
  const std::uint64_t ahead_after = threaded_after(0, /*pipes=*/false, kReadAheadAfter);
  auto raw = std::make_unique<posix::FdSource>(0, ahead_after, ::isatty(0) == 1,
                                               /*shared=*/ahead_after != Source::kNever && terminal == nullptr);
  if (terminal == nullptr) return raw;
  return std::make_unique<TypedSource>(std::move(raw), *terminal, mark_lost);
}

std::unique_ptr<Sink> standard_output(Terminal* terminal) {
  const bool tty = ::isatty(1) == 1;
  if (tty && terminal != nullptr) {
    return std::make_unique<ShownSink>(std::make_unique<posix::FdSink>(1), *terminal);
  }
  const bool utf8 = tty && locale_is_utf8();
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
  // The line is in the locale's set already, the terminal's too.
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
