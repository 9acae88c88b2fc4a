// The POSIX side's messages: the language chosen as gettext chooses it (but
// for a locale category that cannot be loaded: see prepare_messages), the
// catalogues read and looked up here, and the system's error texts.
#include <fcntl.h>
#include <iconv.h>
#include <libintl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "console/charset.hpp"
#include "console/messages.hpp"
#include "console/posix/posix.hpp"
#include "console/system.hpp"

namespace console {
namespace posix {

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
    // Where `c` first is in `text`, or its size. (A loop of its own: g++ 12
    // with link-time optimisation warns of a bound out of range in
    // string_view::find's memchr here, on a path that cannot be taken.)
    const auto position = [](std::string_view text, char c) {
      std::size_t at = 0;
      while (at < text.size() && text[at] != c) ++at;
      return at;
    };
    const std::size_t modifier_at = position(locale, '@');
    const std::string_view modifier = locale.substr(modifier_at);
    locale = locale.substr(0, modifier_at);
    const std::size_t codeset_at = position(locale, '.');
    const std::string_view codeset = locale.substr(codeset_at);
    locale = locale.substr(0, codeset_at);
    const std::size_t territory_at = position(locale, '_');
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
    const int fd = open_file(path, O_RDONLY | O_CLOEXEC);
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
// in, LANGUAGE whatever it says: C and POSIX, those names exactly. Under
// C.UTF-8 and the like, LANGUAGE is honoured, as glibc's gettext does.
bool untranslated(std::string_view name) { return name == "C" || name == "POSIX"; }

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


}  // namespace posix

namespace system {

void prepare_messages(bool /*to_output*/) {
  using namespace posix;
  MessageSetup setup;
  // The programs' text in messages: converted into the locale's set, but
  // where that is plain ASCII (the C locale), whose lines take the bytes as
  // they are. A set of GBK's family converts too: its characters stay as
  // they are, a token in UTF-8 becomes GBK, and a byte that is no GBK
  // character goes by its escape, where as it is it would make one with the
  // byte after it (a lone first byte with the closing quote). Under
  // GB 18030, whose terminal's typing is read as it is, the text is read
  // as GB 18030: GBK's characters are its own, and a character of four
  // bytes typed there is shown as itself. The converters are made only
  // when a message quotes that text.
  const std::string codeset = locale_codeset();
  const bool known = !codeset.empty() && codeset.size() < sizeof message_codeset;
  std::memcpy(message_codeset, codeset.data(), known ? codeset.size() + 1 : 1);
  if (!known) message_codeset[0] = '\0';
  if (known && !plain_ascii(codeset)) {
    setup.make_set = []() -> std::unique_ptr<Charset> {
      if (std::string_view(message_codeset) == "UTF-8") return std::make_unique<Utf8>();
      return iconv_charset(message_codeset);
    };
    setup.make_gbk = []() -> std::unique_ptr<Charset> {
      if (std::string_view(message_codeset) == "GB18030") return iconv_charset("GB18030");
      return gbk();
    };
  }
  // The language, as gettext chooses it: LANGUAGE, unless the messages'
  // locale (LC_ALL, LC_MESSAGES, LANG) is C or POSIX, and else that locale.
  // Only that category is taken from the locale, and only for its name, so
  // numbers are read and written, and the C library's own texts come, the
  // same in every one. A locale the C library cannot load, whether it is
  // not there or memory ran out reading it (glibc tells the two apart
  // neither by its errno nor by trying again), is the C locale. One thing
  // differs from a gettext program, on purpose: that program loads every
  // category at once (setlocale(LC_ALL, "")), and one it cannot load (a
  // missing LC_TIME, say) leaves it all in the C locale, in English; here
  // only the messages' category and the character type are loaded, the two
  // a message depends on, so another one missing changes nothing.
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

}  // namespace system
}  // namespace console
