// The Windows side of console/system.hpp. Standard input, standard output
// and capwords' file are text streams, as the C runtime keeps them: line
// ends go out as CR LF, CR LF comes in as LF and a Ctrl-Z byte ends the
// input (console/text.hpp). A console gets the prompts as characters.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/failure.hpp"
#include "console/program.hpp"
#include "console/system.hpp"
#include "console/text.hpp"

namespace console::system {
namespace {

// The system's text for an error code, without the final period and line end.
std::string error_text(DWORD code) {
  char buffer[512];
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, sizeof buffer, nullptr);
  while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' ' || buffer[n - 1] == '.')) {
    --n;
  }
  if (n == 0) return "error " + std::to_string(code);
  return std::string(buffer, n);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// Whether this process may run on more than one processor at once.
bool spare_processor() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return false;
  return (process & (process - 1)) != 0;
}

// When a helper thread takes over reading or writing `handle` (see
// kReadAheadAfter): only for files on disk and (for writing) pipes, and
// only with a processor for it.
std::uint64_t threaded_after(HANDLE handle, bool pipes, std::uint64_t after) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return Sink::kNever;
  const DWORD type = ::GetFileType(handle);
  return (type == FILE_TYPE_DISK || (pipes && type == FILE_TYPE_PIPE)) && spare_processor() ? after : Sink::kNever;
}

// Reads a handle: a file, a pipe or a console. A pipe whose writer has
// gone is the end of the input.
class HandleSource : public Source {
 public:
  explicit HandleSource(HANDLE handle)
      : handle_(handle), disk_(::GetFileType(handle) == FILE_TYPE_DISK), ahead_after_(threaded_after(handle, false, kReadAheadAfter)) {}
  bool may_wait() override { return !disk_; }
  std::uint64_t read_ahead_after() const override { return ahead_after_; }
  std::size_t read(char* buffer, std::size_t size) override {
    DWORD n = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, DWORD{1} << 30));
    if (::ReadFile(handle_, buffer, ask, &n, nullptr)) return n;
    const DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    throw Failure("read error: " + error_text(error));
  }

 private:
  HANDLE handle_;
  bool disk_;
  std::uint64_t ahead_after_;
};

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
        if (++idle >= kMaxIdleWrites) throw WriteError("the output takes no bytes");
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
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::vector<wchar_t> wide(static_cast<std::size_t>(length));
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    for (std::size_t done = 0; done < wide.size();) {
      DWORD n = 0;
      if (!::WriteConsoleW(handle_, wide.data() + done, static_cast<DWORD>(wide.size() - done), &n, nullptr)) {
        throw WriteError(error_text(::GetLastError()));
      }
      if (n == 0) throw WriteError("the console takes no characters");
      done += n;
    }
  }

 private:
  HANDLE handle_;
  bool owned_;
  bool console_;
  std::uint64_t behind_after_;
};

// A handle read as a text stream.
class TextInput : public Source {
 public:
  explicit TextInput(HANDLE handle) : raw_(handle), text_(raw_) {}
  std::size_t read(char* buffer, std::size_t size) override { return text_.read(buffer, size); }
  bool may_wait() override { return raw_.may_wait(); }
  std::uint64_t read_ahead_after() const override { return raw_.read_ahead_after(); }

 private:
  HandleSource raw_;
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

std::string program_name(int argc, char** argv, std::string_view fallback) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return std::string(fallback);
  return program_name_of(argv[0], /*windows=*/true, fallback);
}

bool asks_for_help(std::string_view argument) { return argument == "--help" || argument == "/?"; }

std::unique_ptr<Source> standard_input() {
  return std::make_unique<TextInput>(::GetStdHandle(STD_INPUT_HANDLE));
}

std::unique_ptr<Sink> standard_output() {
  return std::make_unique<TextOutput>(::GetStdHandle(STD_OUTPUT_HANDLE), false);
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
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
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
