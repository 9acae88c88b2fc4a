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
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.hpp"
#include "console/messages.hpp"
#include "console/posix.hpp"
#include "console/program.hpp"
#include "console/screen.hpp"
#include "console/system.hpp"

namespace console {
namespace system {

// The system's text for the error number `error` (strerror's), in the
// user's language and the messages' set.
const char* error_text(int error);

}  // namespace system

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
    throw Failure(format(_("read error: %s"), {system::error_text(error)}));
  }
}

FdSource::FdSource(int fd, std::uint64_t ahead_after, bool typed, bool shared)
    : fd_(fd), ahead_after_(ahead_after), typed_(typed), shared_(shared) {
  // Only a regular file: a pipe or a terminal has no position, and some
  // devices take a seek and do nothing with it.
  struct stat status;
  if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here >= 0) {
      seekable_ = true;
      start_ = static_cast<std::uint64_t>(here);
    }
  }
  shared_ = shared_ && seekable_;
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
    throw Failure(format(_("read error: %s"), {system::error_text(error)}));
  }
}

void FdSource::seek(std::uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(start_ + offset), SEEK_SET) < 0) {
    const int error = errno;
    throw Failure(format(_("read error: %s"), {system::error_text(error)}));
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
    throw WriteError(system::error_text(error), error == EPIPE);
  }
}

void FdSink::finish() {
  if (owned_ && fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      const int error = errno;
      if (error != EINTR) throw WriteError(system::error_text(error));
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

// Appends `piece` to the text of `size` bytes in `buffer` of `room` bytes,
// keeping it ended by a NUL; false when it does not fit.
bool append(char* buffer, std::size_t room, std::size_t& size, std::string_view piece) {
  if (piece.size() >= room - size) return false;
  std::memcpy(buffer + size, piece.data(), piece.size());
  size += piece.size();
  buffer[size] = '\0';
  return true;
}

// A character set's name as gettext compares them: letters in lower case
// and digits, "iso" before a name of digits alone ("UTF-8": "utf8").
std::string_view normalized_codeset(std::string_view codeset, std::span<char> out) {
  std::size_t size = 0;
  bool letters = false;
  for (const char c : codeset) letters = letters || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (!letters && !append(out.data(), out.size(), size, "iso")) return {};
  for (const char c : codeset) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!digit && !letter) continue;
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    if (!append(out.data(), out.size(), size, {&lower, 1})) return {};
  }
  return {out.data(), size};
}

// A message catalogue (a GNU .mo file), mapped as it is, with its
// translations put into the messages' set. Looking a message up allocates
// nothing unless the translation must be converted, and a translation that
// cannot be had leaves the message in English. The C library's gettext is
// not used: it crashes when memory runs out just as it readies the
// conversion of a domain's first translation.
class Catalogue {
 public:
  Catalogue() = default;
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  // Finds the catalogue of `domain` under `directory` for the first of
  // `languages` (names split by ':', as gettext takes LANGUAGE; "C" ends
  // the list) that has one, and readies its translations in `codeset`.
  // False when none is found.
  bool open(std::string_view languages, std::string_view directory, std::string_view domain, const char* codeset) {
    close();
    while (!languages.empty()) {
      const std::size_t colon = languages.find(':');
      const std::string_view language = languages.substr(0, colon);
      languages.remove_prefix(colon == std::string_view::npos ? languages.size() : colon + 1);
      if (language == "C" || language == "POSIX") return false;
      if (!language.empty() && each_variant(language, [&](std::string_view name) {
            char path[8192];
            std::size_t size = 0;
            return append(path, sizeof path, size, directory) && append(path, sizeof path, size, "/") &&
                   append(path, sizeof path, size, name) && append(path, sizeof path, size, "/LC_MESSAGES/") &&
                   append(path, sizeof path, size, domain) && append(path, sizeof path, size, ".mo") && map(path);
          })) {
        ready(codeset);
        return true;
      }
    }
    return false;
  }

  // The translation of `message` in the messages' set, or `message`.
  const char* translate(const char* message) const {
    const std::uint32_t index = find(message);
    if (index == count_) return message;
    const std::string_view text = string_at(translations_, index);
    if (text.empty()) return message;
    if (converted_ == nullptr) return converting_ ? message : text.data();
    char* done = converted_[index].load(std::memory_order_acquire);
    if (done != nullptr) return done;
    char* const made = convert(text);
    if (made == nullptr) return message;
    // Another thread may have converted it meanwhile: its copy is kept.
    if (!converted_[index].compare_exchange_strong(done, made, std::memory_order_acq_rel)) {
      std::free(made);
      return done;
    }
    return made;
  }

  // Translates nothing any more.
  void close() {
    if (converted_ != nullptr) {
      for (std::uint32_t i = 0; i < count_; ++i) std::free(converted_[i].load());
      delete[] converted_;
    }
    if (data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
    *this = {};
  }

 private:
  // Calls `found` with each name gettext looks for the catalogue of the
  // locale `locale` (language[_territory][.codeset][@modifier]) under, the
  // most specific first, until it returns true; says whether one did.
  template <class Found>
  static bool each_variant(std::string_view locale, Found found) {
    const std::size_t modifier_at = std::min(locale.find('@'), locale.size());
    const std::string_view modifier = locale.substr(modifier_at);
    locale = locale.substr(0, modifier_at);
    const std::size_t codeset_at = std::min(locale.find('.'), locale.size());
    const std::string_view codeset = locale.substr(codeset_at);
    locale = locale.substr(0, codeset_at);
    const std::size_t territory_at = std::min(locale.find('_'), locale.size());
    const std::string_view territory = locale.substr(territory_at);
    const std::string_view language = locale.substr(0, territory_at);
    char buffer[64];
    const std::string_view normal = codeset.size() > 1 ? normalized_codeset(codeset.substr(1), buffer) : "";
    const bool other_normal = !normal.empty() && normal != codeset.substr(1);
    // The parts each name has, as gettext's masks count them down: the
    // modifier, the territory, the codeset as given, the codeset normalized.
    for (int mask = 15; mask >= 0; --mask) {
      const bool with_modifier = (mask & 8) != 0;
      const bool with_territory = (mask & 4) != 0;
      const bool with_codeset = (mask & 2) != 0;
      const bool with_normal = (mask & 1) != 0;
      if ((with_codeset && with_normal) || (with_modifier && modifier.empty()) ||
          (with_territory && territory.empty()) || (with_codeset && codeset.empty()) || (with_normal && !other_normal)) {
        continue;
      }
      char name[256];
      std::size_t size = 0;
      if (!append(name, sizeof name, size, language) ||
          (with_territory && !append(name, sizeof name, size, territory)) ||
          (with_codeset && !append(name, sizeof name, size, codeset)) ||
          (with_normal && (!append(name, sizeof name, size, ".") || !append(name, sizeof name, size, normal))) ||
          (with_modifier && !append(name, sizeof name, size, modifier))) {
        continue;
      }
      if (found(std::string_view(name, size))) return true;
    }
    return false;
  }

  Catalogue& operator=(Catalogue&&) = default;

  // Maps the file at `path` when it is a sound catalogue.
  bool map(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    void* data = MAP_FAILED;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 28) {
      data = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
    if (data == MAP_FAILED) return false;
    data_ = static_cast<const unsigned char*>(data);
    size_ = static_cast<std::size_t>(status.st_size);
    swapped_ = word(0) == 0xde120495;
    count_ = word(8);
    originals_ = word(12);
    translations_ = word(16);
    const auto fits = [this](std::uint32_t table) { return table + std::uint64_t{count_} * 8 <= size_; };
    if ((word(0) != 0x950412de && !swapped_) || !fits(originals_) || !fits(translations_)) {
      close();
      return false;
    }
    return true;
  }

  std::uint32_t word(std::size_t offset) const {
    std::uint32_t value;
    std::memcpy(&value, data_ + offset, sizeof value);
    return swapped_ ? __builtin_bswap32(value) : value;
  }

  // The string of entry `index` of the table at `table`; a string that
  // does not lie whole in the file, NUL after it, is none.
  std::string_view string_at(std::uint32_t table, std::uint32_t index) const {
    const std::uint32_t length = word(table + std::size_t{index} * 8);
    const std::uint32_t offset = word(table + std::size_t{index} * 8 + 4);
    if (std::uint64_t{offset} + length >= size_ || data_[offset + length] != '\0') return {};
    return {reinterpret_cast<const char*>(data_) + offset, length};
  }

  // The entry of `message` (the originals are sorted), or count_.
  std::uint32_t find(std::string_view message) const {
    std::uint32_t low = 0;
    std::uint32_t high = count_;
    while (low < high) {
      const std::uint32_t middle = low + (high - low) / 2;
      const int order = string_at(originals_, middle).compare(message);
      if (order == 0) return middle;
      if (order < 0) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return count_;
  }

  // Whether the translations, in the set the header names, need converting
  // into `codeset`; when they do, the places for the converted ones.
  void ready(const char* codeset) {
    std::string_view charset;
    const std::uint32_t header = find("");
    if (header != count_) {
      const std::string_view text = string_at(translations_, header);
      const std::size_t at = text.find("charset=");
      if (at != std::string_view::npos) {
        charset = text.substr(at + 8);
        charset = charset.substr(0, std::min(charset.find_first_of(" \t\n;"), charset.size()));
      }
    }
    char ours[64];
    char theirs[64];
    if (charset.empty() || normalized_codeset(charset, ours) == normalized_codeset(codeset, theirs)) {
      return;  // as the translations are
    }
    converting_ = true;
    if (charset.size() >= sizeof from_) return;  // no set has such a name: nothing is translated
    std::memcpy(from_, charset.data(), charset.size());
    from_[charset.size()] = '\0';
    to_ = codeset;
    converted_ = new std::atomic<char*>[count_]();
  }

  // `text` in the messages' set, in memory of its own, or null.
  char* convert(std::string_view text) const {
    const iconv_t descriptor = ::iconv_open(to_, from_);
    if (descriptor == reinterpret_cast<iconv_t>(-1)) return nullptr;
    const std::size_t room = text.size() * 4 + 8;
    char* const out = static_cast<char*>(std::malloc(room));
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* end = out;
    std::size_t out_left = room - 1;
    bool whole = out != nullptr && ::iconv(descriptor, &in, &in_left, &end, &out_left) != static_cast<std::size_t>(-1) &&
                 ::iconv(descriptor, nullptr, nullptr, &end, &out_left) != static_cast<std::size_t>(-1);
    ::iconv_close(descriptor);
    if (!whole) {
      std::free(out);  // a character the set cannot hold: the message stays English
      return nullptr;
    }
    *end = '\0';
    return out;
  }

  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  bool swapped_ = false;
  std::uint32_t count_ = 0;
  std::uint32_t originals_ = 0;
  std::uint32_t translations_ = 0;
  bool converting_ = false;
  char from_[64] = {};
  const char* to_ = nullptr;
  std::atomic<char*>* converted_ = nullptr;
};

// This run's catalogues: the programs' messages, and the C library's,
// which has the system's error texts. The messages' set, for both.
Catalogue messages;
Catalogue system_errors;
char message_codeset[64];

const char* translate(const char* message) { return messages.translate(message); }

// Where the programs' catalogues are: share/locale beside the directory of
// the running executable, so a build tree or an archive unpacked anywhere
// finds its own; where that cannot be told, where they are installed.
std::string_view catalogue_directory(std::span<char> out) {
  const ssize_t n = ::readlink("/proc/self/exe", out.data(), out.size());
  if (n <= 0 || static_cast<std::size_t>(n) == out.size()) return CONSOLETOOLS_LOCALEDIR;
  std::size_t size = std::string_view(out.data(), static_cast<std::size_t>(n)).find_last_of('/') + 1;
  if (!append(out.data(), out.size(), size, "../share/locale")) return CONSOLETOOLS_LOCALEDIR;
  return {out.data(), size};
}

// Whether `locale` (a category's name) is one gettext translates nothing
// in: C and POSIX, and C.UTF-8, under which glibc also ignores LANGUAGE.
bool untranslated(std::string_view name) { return name == "C" || name == "POSIX" || name.starts_with("C."); }

}  // namespace

const char* error_text(int error) {
  // The C library's English text, looked up here: strerror would translate
  // it through glibc's gettext while LC_MESSAGES is not C, and putting that
  // category back to C may have failed (glibc's setlocale allocates even
  // for "C" when LOCPATH is set).
#if defined(__GLIBC__)
  if (const char* const english = ::strerrordesc_np(error); english != nullptr) return system_errors.translate(english);
#endif
  return system_errors.translate(std::strerror(error));
}

void prepare_messages(bool /*to_output*/) {
  MessageSetup setup;
  // The programs' text in messages: converted into the locale's set, but
  // where that is plain ASCII (the C locale) or GBK's own. The converters
  // are made only when a message quotes that text.
  const std::string codeset = locale_codeset();
  const bool known = !codeset.empty() && codeset.size() < sizeof message_codeset;
  std::memcpy(message_codeset, codeset.data(), known ? codeset.size() + 1 : 1);
  if (!known) message_codeset[0] = '\0';
  if (known && !needs_no_converting(codeset)) {
    setup.make_set = []() -> std::unique_ptr<Charset> {
      if (std::string_view(message_codeset) == "UTF-8") return std::make_unique<Utf8>();
      return IconvCharset::open(message_codeset);
    };
    setup.make_gbk = [] { return gbk(); };
  }
  // The language, as gettext chooses it: LANGUAGE, unless the messages'
  // locale (LC_ALL, LC_MESSAGES, LANG) is one that translates nothing, and
  // else that locale. Only that category is taken from the locale, and only
  // for its name, so numbers are read and written, and the C library's own
  // texts come, the same in every one. A locale the C library cannot load,
  // whether it is not there or memory ran out reading it (glibc tells the
  // two apart neither by its errno nor by trying again), is the C locale.
  messages.close();
  system_errors.close();
  char locale[256] = "";
  const char* const name = std::setlocale(LC_MESSAGES, "");
  if (name != nullptr && std::strlen(name) < sizeof locale) std::strcpy(locale, name);
  std::setlocale(LC_MESSAGES, "C");
  if (locale[0] != '\0' && !untranslated(locale) && known) {
    const char* const language = std::getenv("LANGUAGE");
    const std::string_view languages = language != nullptr && language[0] != '\0' ? language : locale;
    char directory[4096];
    if (messages.open(languages, catalogue_directory(directory), kDomain, message_codeset)) setup.translate = translate;
    // The system's error texts, from the C library's catalogue.
    if (const char* const system = ::bindtextdomain("libc", nullptr); system != nullptr) {
      (void)system_errors.open(languages, system, "libc", message_codeset);
    }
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

Request read_arguments(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
  return console::read_arguments(arguments, /*windows=*/false);
}

HelpEnd help_end(const char* posix, const char* /*windows*/) {
  return {N_("Options:\n"
             "  --help     write this help and exit\n"
             "  --version  write the version and exit\n"
             "No other option, and no operand, is taken.\n"),
          posix, N_("More in the manual: man %1$s\n")};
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
  // read in two places at once.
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
  std::unique_ptr<Sink> sink;
  if (tty && terminal != nullptr) {
    sink = std::make_unique<ShownSink>(std::make_unique<posix::FdSink>(1), *terminal);
  } else {
    const bool utf8 = tty && locale_is_utf8();
    sink = std::make_unique<posix::FdSink>(1, false, utf8 ? PromptForm::utf8 : PromptForm::gbk, nullptr,
                                           threaded_after(1, /*pipes=*/true, kWriteBehindAfter));
  }
  if (one_screen()) sink = std::make_unique<ScreenSink>(std::move(sink));
  return sink;
}

std::unique_ptr<Sink> create_file(const char* name, std::string& reason) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = error_text(errno);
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
