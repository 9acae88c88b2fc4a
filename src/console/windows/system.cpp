// The Windows side of console/system.hpp. Standard input, standard output
// and capwords' file are text streams, as the C runtime keeps them: line
// ends go out as CR LF, CR LF comes in as LF and a Ctrl-Z byte ends the
// input (console/text.hpp). A console is read and written as characters,
// whatever its code page: as UTF-8 here, which the terminal layer converts
// to and from GBK (console/terminal.hpp).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "console/charset.hpp"
#include "console/failure.hpp"
#include "console/messages.hpp"
#include "console/program.hpp"
#include "console/screen.hpp"
#include "console/system.hpp"
#include "console/text.hpp"
#include "console/windows/windows.hpp"

namespace console::system {
namespace {

// UTF-16 as UTF-8.
std::string utf8_of(const wchar_t* wide, std::size_t units) {
  if (units == 0) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// The system's text for an error code, as UTF-8 (below).
std::string error_text(DWORD code);

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// Writes UTF-8 text to a console as characters.
void write_console_utf8(HANDLE handle, std::string_view utf8) {
  if (utf8.empty()) return;
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::vector<wchar_t> wide(static_cast<std::size_t>(length));
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  for (std::size_t done = 0; done < wide.size();) {
    DWORD n = 0;
    if (!::WriteConsoleW(handle, wide.data() + done, static_cast<DWORD>(wide.size() - done), &n, nullptr)) {
      throw WriteError(error_text(::GetLastError()));
    }
    if (n == 0) throw WriteError(_("the console takes no characters"));
    done += n;
  }
}

}  // namespace

bool spare_processor() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return false;
  return (process & (process - 1)) != 0;
}

namespace {

// When a helper thread takes over reading or writing `handle` (see
// kReadAheadAfter): only for files on disk and (for writing) pipes, and
// only with a processor for it.
std::uint64_t threaded_after(HANDLE handle, bool pipes, std::uint64_t after) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return Sink::kNever;
  const DWORD type = ::GetFileType(handle);
  return (type == FILE_TYPE_DISK || (pipes && type == FILE_TYPE_PIPE)) && spare_processor() ? after : Sink::kNever;
}

// Writes a handle. A pipe whose reader has gone is a reader gone away; a
// device that keeps taking no bytes fails after a bounded number of tries.
class HandleSink : public Sink {
 public:
  HandleSink(HANDLE handle, bool owned)
      : handle_(handle), owned_(owned), console_(is_console(handle)), behind_after_(threaded_after(handle, true, kWriteBehindAfter)) {}
  std::uint64_t write_behind_after() const override { return behind_after_; }

  void write(const char* data, std::size_t size) override {
    int idle = 0;
    while (size > 0) {
      DWORD n = 0;
      const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, DWORD{1} << 30));
      if (!::WriteFile(handle_, data, ask, &n, nullptr)) {
        const DWORD error = ::GetLastError();
        // A pipe whose reader has gone: the reader went away.
        const bool gone = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
        throw WriteError(error_text(error), gone);
      }
      if (n == 0) {
        if (++idle >= kMaxIdleWrites) throw WriteError(_("the output takes no bytes"));
        continue;
      }
      idle = 0;
      data += n;
      size -= n;
    }
  }

  void finish() override {
    if (owned_ && handle_ != INVALID_HANDLE_VALUE) {
      const HANDLE handle = handle_;
      handle_ = INVALID_HANDLE_VALUE;
      if (!::CloseHandle(handle)) throw WriteError(error_text(::GetLastError()));
    }
  }

  PromptForm prompt_form() const override { return console_ ? PromptForm::console : PromptForm::gbk; }

  // The prompt as characters, whatever the console's code page; a line end
  // as the console's CR LF.
  void write_console(std::string_view utf8) override {
    std::string text;
    for (const char c : utf8) {
      if (c == '\n') text += '\r';
      text += c;
    }
    write_console_utf8(handle_, text);
  }

 private:
  HANDLE handle_;
  bool owned_;
  bool console_;
  std::uint64_t behind_after_;
};

// A Windows code page, a character at a time: GBK (936), or the ANSI code
// page messages are written in where they are not written as characters.
class CodePage : public Charset {
 public:
  explicit CodePage(UINT page) : page_(page) {}

  Decoded decode(std::string_view bytes) const override {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first < 0x80) return {first, 1};
    const bool lead = ::IsDBCSLeadByteEx(page_, first) != 0;
    if (lead && bytes.size() < 2) return {kInvalid, 0};
    const int length = lead ? 2 : 1;
    wchar_t wide[2];
    const int n = ::MultiByteToWideChar(page_, MB_ERR_INVALID_CHARS, bytes.data(), length, wide, 2);
    if (n != 1) return {kInvalid, 1};
    return {static_cast<char32_t>(wide[0]), static_cast<std::size_t>(length)};
  }

  bool encode(char32_t code, std::string& out) const override {
    wchar_t wide[2];
    int units = 1;
    if (code >= 0x10000) {
      if (code > 0x10ffff) return false;
      wide[0] = static_cast<wchar_t>(0xd800 + ((code - 0x10000) >> 10));
      wide[1] = static_cast<wchar_t>(0xdc00 + ((code - 0x10000) & 0x3ff));
      units = 2;
    } else {
      wide[0] = static_cast<wchar_t>(code);
    }
    char bytes[8];
    BOOL defaulted = FALSE;
    const int n =
        ::WideCharToMultiByte(page_, WC_NO_BEST_FIT_CHARS, wide, units, bytes, sizeof bytes, nullptr, &defaulted);
    if (n <= 0 || defaulted) return false;
    out.append(bytes, static_cast<std::size_t>(n));
    return true;
  }

 private:
  UINT page_;
};

constexpr UINT kGbk = 936;

// A message, put together in UTF-8, in the ANSI code page, for a file or a
// pipe: a character the page cannot hold as its code ("U+1F600"), a byte
// that is no UTF-8 as it is.
std::string in_ansi_code_page(std::string_view utf8) {
  const UINT page = ::GetACP();
  if (page == CP_UTF8) return std::string(utf8);
  std::string out;
  convert(Utf8(), CodePage(page), utf8, out);
  return out;
}

// Whether the code page `page` holds every character of UTF-8 `text`.
bool page_holds(UINT page, std::string_view text) {
  if (page == CP_UTF8) return true;
  const CodePage set(page);
  const Utf8 utf8;
  std::string bytes;
  for (std::size_t at = 0; at < text.size();) {
    const Charset::Decoded next = utf8.decode(text.substr(at));
    if (next.length == 0 || next.code == Charset::kInvalid) return false;
    bytes.clear();
    if (next.code >= 0x80 && !set.encode(next.code, bytes)) return false;
    at += next.length;
  }
  return true;
}

// The system's text for `code` in `language`, as UTF-8, without the final
// period and line end; nothing where the system has none.
std::string system_text(DWORD code, LANGID language) {
  wchar_t buffer[512];
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, language,
                             buffer, 512, nullptr);
  while (n > 0 && (buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n' || buffer[n - 1] == L' ' ||
                   buffer[n - 1] == L'.' || buffer[n - 1] == 0x3002)) {  // the ideographic full stop too
    --n;
  }
  return utf8_of(buffer, n);
}

// The system's text for an error code, in the user's language, as UTF-8
// (the set messages are put together in here). Error lines go to standard
// error: where that is not a console, they are written in the ANSI code
// page, and a text it cannot hold (a Chinese one over code page 1252) is
// taken in English, or else named by its number, never written as a row
// of character codes.
std::string error_text(DWORD code) {
  std::string text = system_text(code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
  if (!text.empty() && !is_console(::GetStdHandle(STD_ERROR_HANDLE)) && !page_holds(::GetACP(), text)) {
    text = system_text(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  }
  if (text.empty()) return format(_("error %s"), {std::to_string(code)});
  return text;
}

// A console written as characters, from UTF-8.
class ConsoleSink : public Sink {
 public:
  explicit ConsoleSink(HANDLE handle) : handle_(handle) {}
  void write(const char* data, std::size_t size) override { write_console_utf8(handle_, {data, size}); }

 private:
  HANDLE handle_;
};

// Whether standard output and standard error are both the console, whose
// screen (console/screen.hpp) a message starts on a line of its own on.
bool one_screen() {
  return is_console(::GetStdHandle(STD_OUTPUT_HANDLE)) && is_console(::GetStdHandle(STD_ERROR_HANDLE));
}

// Whether the console shows what is typed there (its echo input mode).
bool echoes(HANDLE console) {
  DWORD mode = 0;
  return ::GetConsoleMode(console, &mode) != 0 && (mode & ENABLE_ECHO_INPUT) != 0;
}

// The console read as characters, and noted on the screen where it is one
// and shows what is typed.
std::unique_ptr<Source> console_source(HANDLE handle, windows::ReadConsoleCall call) {
  std::unique_ptr<Source> source = std::make_unique<windows::ConsoleSource>(handle, call);
  if (one_screen() && echoes(handle)) source = std::make_unique<EchoedSource>(std::move(source));
  return source;
}

// A console shown GBK text: line ends as CR LF, then converted to
// characters.
class ShownOutput : public Sink {
 public:
  ShownOutput(HANDLE handle, const Terminal& terminal)
      : shown_(std::make_unique<ConsoleSink>(handle), terminal), text_(shown_) {}
  void write(const char* data, std::size_t size) override { text_.write(data, size); }
  void finish() override { text_.finish(); }

 private:
  ShownSink shown_;
  TextSink text_;
};

// A handle read as a text stream.
class TextInput : public Source {
 public:
  explicit TextInput(HANDLE handle) : raw_(handle), text_(raw_, Input::kDefaultCapacity) {}
  std::size_t read(char* buffer, std::size_t size) override { return text_.read(buffer, size); }
  bool may_wait() override { return text_.may_wait(); }
  std::uint64_t read_ahead_after() const override { return raw_.read_ahead_after(); }
  // A file on disk: the text's offsets, the file pointer set where the
  // text there comes from.
  bool seekable() const override { return text_.seekable(); }
  void seek(std::uint64_t offset) override { text_.seek(offset); }

 private:
  windows::HandleSource raw_;
  TextSource text_;
};

// A handle written as a text stream (the text sink passes prompts through).
class TextOutput : public Sink {
 public:
  TextOutput(HANDLE handle, bool owned) : raw_(handle, owned), text_(raw_) {}
  void write(const char* data, std::size_t size) override { text_.write(data, size); }
  void finish() override { text_.finish(); }
  PromptForm prompt_form() const override { return text_.prompt_form(); }
  void write_console(std::string_view utf8) override { text_.write_console(utf8); }
  std::uint64_t write_behind_after() const override { return raw_.write_behind_after(); }
  // A message (UTF-8): as characters at a console, else in the ANSI code page.
  void write_message(std::string_view utf8) override {
    if (prompt_form() == PromptForm::console) {
      write_console(utf8);
      return;
    }
    const std::string ansi = in_ansi_code_page(utf8);
    write(ansi.data(), ansi.size());
  }

 private:
  HandleSink raw_;
  TextSink text_;
};

}  // namespace

// The Chinese catalogue, generated from po/zh_CN.po (catalogue_zh_CN.cpp).
extern const Translation kChinese[];

namespace {

const char* in_chinese(const char* message) {
  for (const Translation* entry = kChinese; entry->message != nullptr; ++entry) {
    if (std::strcmp(entry->message, message) == 0) return entry->translated;
  }
  return message;
}

// Whether the code page `page` holds every character of the Chinese
// catalogue, so that any message written in it reads right. Code page 936
// does (po/catalogue.sh checks every translation against GBK), and so do
// GB 18030 and UTF-8; a Western page (1252) holds none, the Traditional
// Chinese one (950) only some.
bool holds_chinese(UINT page) {
  constexpr UINT kGb18030 = 54936;
  if (page == kGbk || page == kGb18030 || page == CP_UTF8) return true;
  for (const Translation* entry = kChinese; entry->message != nullptr; ++entry) {
    if (!page_holds(page, entry->translated)) return false;
  }
  return true;
}

}  // namespace

void prepare_messages(bool to_output) {
  // Messages are put together in UTF-8, so the programs' GBK text is
  // converted into it; each is written as characters to a console and in
  // the ANSI code page elsewhere.
  MessageSetup setup{nullptr, [] { return std::unique_ptr<Charset>(std::make_unique<Utf8>()); }, [] { return gbk(); }};
  // The language is the user's interface language: Chinese for China and
  // Singapore, English otherwise. Chinese only where it can be read: at a
  // console, which shows every character, or in an ANSI code page that
  // holds the catalogue. A Chinese interface over code page 1252 (a common
  // set-up) gets English in a file or a pipe, not a row of codes. The
  // choice is made once for the run, by where its messages go.
  const LANGID language = ::GetUserDefaultUILanguage();
  if (language == 0x0804 || language == 0x1004) {
    const HANDLE messages = ::GetStdHandle(to_output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (is_console(messages) || holds_chinese(::GetACP())) setup.translate = in_chinese;
  }
  use_messages(std::move(setup));
}

void prepare() {
  // A missing drive, a fault or a file that cannot be opened is reported in
  // the program's one line, never in a dialog box that waits for a click.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

std::string_view program_name(int argc, char** argv, std::string_view fallback) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return fallback;
  // The path comes in the ANSI code page, messages are UTF-8: its last
  // part (a backslash may be the second byte of a GBK character, so not
  // looked for among the bytes) is converted, into buffers of the run's
  // own, as the name is taken before memory may run out. A path longer
  // than they hold is taken as it is.
  static wchar_t wide[4096];
  static char utf8[3 * 4096];
  const int units = ::MultiByteToWideChar(CP_ACP, 0, argv[0], -1, wide, static_cast<int>(std::size(wide)));
  if (units <= 1) return program_name_of(argv[0], /*windows=*/true, fallback);
  int start = units - 1;
  while (start > 0 && wide[start - 1] != L'\\' && wide[start - 1] != L'/') --start;
  if (start == units - 1) start = 0;  // a path that ends with a separator: program_name_of decides
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide + start, units - 1 - start, utf8,
                                           static_cast<int>(sizeof utf8), nullptr, nullptr);
  if (length <= 0) return program_name_of(argv[0], /*windows=*/true, fallback);
  return program_name_of(std::string_view(utf8, static_cast<std::size_t>(length)), /*windows=*/true, fallback);
}

Request read_arguments(int argc, char** argv) {
  // The arguments come in the ANSI code page; messages are put together in
  // UTF-8.
  const std::unique_ptr<Charset> ansi = windows::ansi_code_page(::GetACP());
  std::vector<std::string> utf8;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) convert(*ansi, Utf8(), argv[i], utf8.emplace_back());
  const std::vector<std::string_view> arguments(utf8.begin(), utf8.end());
  return console::read_arguments(arguments, /*windows=*/true);
}

HelpEnd help_end(const char* /*posix*/, const char* windows) {
  // TRANSLATORS: the manual pages are in the zip as HTML, in manual\ and, in
  // Chinese, in manual\zh_CN\ beside the programs: name the page in the
  // language of the translation.
  return {N_("Options:\n"
             "  /?, --help  write this help and exit\n"
             "  --version   write the version and exit\n"
             "No other argument is taken.\n"),
          windows, N_("More in the manual: manual\\%2$s.html, in the folder of %1$s.exe\n")};
}

std::unique_ptr<Charset> gbk() { return std::make_unique<CodePage>(kGbk); }

std::unique_ptr<Terminal> typing_terminal() {
  if (!is_console(::GetStdHandle(STD_INPUT_HANDLE))) return nullptr;
  return std::make_unique<Terminal>(std::make_unique<Utf8>(), gbk());
}

std::unique_ptr<Source> standard_input(Terminal* terminal, bool mark_lost) {
  const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
  if (terminal != nullptr) return std::make_unique<windows::TypedConsole>(handle, *terminal, mark_lost);
  return std::make_unique<TextInput>(handle);
}

std::unique_ptr<Sink> standard_output(Terminal* terminal) {
  const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
  std::unique_ptr<Sink> sink;
  if (terminal != nullptr && is_console(handle)) {
    sink = std::make_unique<ShownOutput>(handle, *terminal);
  } else {
    sink = std::make_unique<TextOutput>(handle, false);
  }
  if (one_screen()) sink = std::make_unique<ScreenSink>(std::move(sink));
  return sink;
}

std::unique_ptr<Sink> create_file(const char* name, std::string& reason) {
  const HANDLE handle = ::CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    reason = error_text(::GetLastError());
    return nullptr;
  }
  return std::make_unique<TextOutput>(handle, true);
}

void write_error_line(std::string_view text) {
  // The line is UTF-8: as characters at a console, in the ANSI code page
  // anywhere else.
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  std::string converted;
  try {
    if (is_console(handle)) {
      // Where the cursor stands inside a line, a line end first.
      std::string line = Screen::mid_line() ? "\r\n" : "";
      line.append(text);
      line += "\r\n";
      Screen::shown("\n");
      write_console_utf8(handle, line);
      return;
    }
    converted = in_ansi_code_page(text);
    text = converted;
  } catch (const std::bad_alloc&) {
    // Out of memory: the line as it is.
  } catch (const WriteError&) {
    return;  // nowhere left to complain to
  }
  char line[1024];
  const std::size_t size = std::min(text.size(), sizeof line - 2);
  std::memcpy(line, text.data(), size);
  line[size] = '\r';
  line[size + 1] = '\n';
  DWORD done = 0;
  (void)::WriteFile(handle, line, static_cast<DWORD>(size + 2), &done, nullptr);
}

void* allocate_block(std::size_t size) {
  return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_block(void* block, std::size_t) {
  if (block != nullptr) ::VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace console::system

namespace console::windows {

std::unique_ptr<Charset> ansi_code_page(UINT page) {
  // UTF-8 (65001, the ANSI code page where Windows is set to use UTF-8
  // for every language) has characters of up to four bytes, which a code
  // page read a byte or two at a time does not.
  if (page == CP_UTF8) return std::make_unique<Utf8>();
  return std::make_unique<system::CodePage>(page);
}

namespace {

BOOL read_console(HANDLE console, wchar_t* buffer, DWORD size, DWORD* read) {
  return ::ReadConsoleW(console, buffer, size, read, nullptr);
}

}  // namespace

TypedConsole::TypedConsole(HANDLE handle, Terminal& terminal, bool mark_lost, ReadConsoleCall call)
    : typed_(system::console_source(handle, call), terminal, mark_lost), text_(typed_) {}

ConsoleSource::ConsoleSource(HANDLE handle, ReadConsoleCall call)
    : handle_(handle), call_(call != nullptr ? call : read_console) {}

std::size_t ConsoleSource::read(char* buffer, std::size_t size) {
  while (at_ == ready_.size()) {
    ready_.clear();
    at_ = 0;
    wchar_t wide[1024];
    std::size_t units = 0;
    if (high_ != 0) wide[units++] = high_;
    high_ = 0;
    DWORD n = 0;
    const auto asked = static_cast<DWORD>(1024 - units);
    ::SetLastError(ERROR_SUCCESS);
    if (!call_(handle_, wide + units, asked, &n)) {
      throw Failure(format(_("read error: %s"), {system::error_text(::GetLastError())}));
    }
    // Ctrl-C ends a read with nothing read, and says so: not the end of
    // the input. The read is made again while Ctrl-C ends the program.
    if (n == 0 && ::GetLastError() == ERROR_OPERATION_ABORTED) {
      if (units != 0) high_ = wide[0];
      continue;
    }
    if (n == 0 && units == 0) return 0;
    units += n;
    // A read that filled the buffer and did not end the line leaves the
    // rest of it in the console for the next.
    open_line_ = n == asked && wide[units - 1] != L'\n';
    // A pair of surrogates split between two reads is kept whole.
    if (n != 0 && wide[units - 1] >= 0xd800 && wide[units - 1] <= 0xdbff) high_ = wide[--units];
    if (units == 0) continue;
    ready_ = system::utf8_of(wide, units);
  }
  const std::size_t n = std::min(size, ready_.size() - at_);
  std::memcpy(buffer, ready_.data() + at_, n);
  at_ += n;
  return n;
}

HandleSource::HandleSource(HANDLE handle)
    : handle_(handle),
      type_(::GetFileType(handle)),
      ahead_after_(system::threaded_after(handle, false, system::kReadAheadAfter)) {
  LARGE_INTEGER here{};
  if (type_ == FILE_TYPE_DISK && ::SetFilePointerEx(handle_, LARGE_INTEGER{}, &here, FILE_CURRENT)) {
    seekable_ = true;
    start_ = static_cast<std::uint64_t>(here.QuadPart);
  }
}

void HandleSource::seek(std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(start_ + offset);
  if (!::SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) {
    throw Failure(format(_("read error: %s"), {system::error_text(::GetLastError())}));
  }
}

std::size_t HandleSource::read(char* buffer, std::size_t size) {
  DWORD n = 0;
  const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, DWORD{1} << 30));
  if (::ReadFile(handle_, buffer, ask, &n, nullptr)) return n;
  const DWORD error = ::GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  throw Failure(format(_("read error: %s"), {system::error_text(error)}));
}

bool HandleSource::may_wait() {
  if (type_ == FILE_TYPE_DISK) return false;
  if (type_ != FILE_TYPE_PIPE) return true;
  DWORD available = 0;
  if (!::PeekNamedPipe(handle_, nullptr, 0, nullptr, &available, nullptr)) {
    // A pipe whose writer has gone has its end there to be read at once;
    // a pipe that cannot be asked may wait.
    return ::GetLastError() != ERROR_BROKEN_PIPE;
  }
  return available == 0;
}

}  // namespace console::windows
