// The Windows side of console/system.hpp. Standard input, standard output
// and capwords' file are text streams, as the C runtime keeps them: line
// ends go out as CR LF, CR LF comes in as LF and a Ctrl-Z byte ends the
// input (console/text.hpp). A console is read and written as characters,
// whatever its code page: as UTF-8 here, which the terminal layer converts
// to and from GBK (console/terminal.hpp).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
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
#include "console/windows/internal.hpp"
#include "console/windows/windows.hpp"

namespace console::system {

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

// A console written as characters, from UTF-8.
class ConsoleSink : public Sink {
 public:
  explicit ConsoleSink(HANDLE handle) : handle_(handle) {}
  void write(const char* data, std::size_t size) override { write_console_utf8(handle_, {data, size}); }

 private:
  HANDLE handle_;
};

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

void prepare() {
  // A missing drive, a fault or a file that cannot be opened is reported in
  // the program's one line, never in a dialog box that waits for a click.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

namespace {

// The command line as Windows keeps it, in UTF-16, split into arguments by
// CommandLineToArgvW; `list` is null where memory ran out. The C
// runtime's own argv went through the ANSI code page, whose best-fit
// mapping makes look-alikes of options ("／？" became "/?", "－－ｈｅｌｐ"
// "--help") and loses what the code page cannot hold ("素数" became "??").
struct WideArguments {
  WideArguments() : list(::CommandLineToArgvW(::GetCommandLineW(), &count)) {}
  ~WideArguments() {
    if (list != nullptr) ::LocalFree(list);
  }
  WideArguments(const WideArguments&) = delete;
  WideArguments& operator=(const WideArguments&) = delete;
  int count = 0;
  wchar_t** list;
};

}  // namespace

std::string_view program_name(int /*argc*/, char** /*argv*/, std::string_view fallback) {
  // The name the program was started under, from the command line (its
  // first word), or else the executable's own path; its last part converted
  // to UTF-8, the messages' set, into buffers of the run's own, as the name
  // is taken before memory may run out.
  static wchar_t wide[4096];
  static char utf8[3 * 4096];
  std::size_t units = 0;
  {
    const WideArguments arguments;
    if (arguments.list != nullptr && arguments.count >= 1 && arguments.list[0][0] != L'\0') {
      const std::size_t size = std::wcslen(arguments.list[0]);
      if (size < std::size(wide)) {
        std::wmemcpy(wide, arguments.list[0], size);
        units = size;
      }
    }
  }
  if (units == 0) {
    const DWORD size = ::GetModuleFileNameW(nullptr, wide, static_cast<DWORD>(std::size(wide)));
    if (size == 0 || size >= std::size(wide)) return fallback;
    units = size;
  }
  std::size_t start = units;
  while (start > 0 && wide[start - 1] != L'\\' && wide[start - 1] != L'/') --start;
  if (start == units) start = 0;  // a path that ends with a separator: program_name_of decides
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide + start, static_cast<int>(units - start), utf8,
                                           static_cast<int>(sizeof utf8), nullptr, nullptr);
  if (length <= 0) return fallback;
  return program_name_of(std::string_view(utf8, static_cast<std::size_t>(length)), /*windows=*/true, fallback);
}

Request read_arguments(int /*argc*/, char** /*argv*/) {
  // The arguments from the command line in UTF-16, made UTF-8, the
  // messages' set: each is taken as it was typed.
  const WideArguments wide;
  if (wide.list == nullptr) throw std::bad_alloc();
  std::vector<std::string> utf8;
  for (int i = 1; i < wide.count; ++i) utf8.push_back(utf8_of(wide.list[i], std::wcslen(wide.list[i])));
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
