// Types lines at a program in a pseudo-terminal of its own, one line at a
// time with a pause after each, as a person types, and writes on standard
// output what the terminal showed.
//
//   type_lines [--console [--lines-in FILE]] [--stdout FILE] [--pause MS] TYPED PROGRAM [ARG...]
//
// TYPED holds the lines. The program's standard input, output and error
// are the terminal (standard output is FILE instead, with --stdout). The
// exit status is the program's (128 + the signal that ended it).
//
// A terminal of a POSIX system (the default) shows the program's bytes
// exactly: its echo and its output processing (LF to CR LF) are off. Each
// line is typed once the program has taken the one before from the
// terminal, then a pause (20 ms by default) lets its next read find nothing
// there, so that it first sends what it has written. The end of the input
// is Ctrl-D at the start of a line.
//
// --console is for a Windows program under Wine, whose console reads keys
// from the terminal: typing starts once the console has put the terminal
// into raw mode (before that, Enter would reach it as a line feed), and
// each line ends with Enter (CR). The terminal then shows the console's
// screen, cursor codes and all. Wine's console takes no Ctrl-Z from a
// terminal (it drops the key), so no end of input can be typed there: the
// program ends by itself, or, with --lines-in FILE, each line is typed
// once FILE holds a line for each line typed before it, and once it holds
// one for the last, the program, waiting for more, is ended (SIGKILL, to
// its whole process group: under Wine the program may be a wrapper that
// waits for it) and the exit status is 0.
//
// A slow machine makes fewer reads find the terminal empty; it changes
// nothing a program writes.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto kLimit = std::chrono::seconds(120);  // a run that takes longer hangs

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "type_lines: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: type_lines [--console] [--stdout FILE] [--pause MS] TYPED PROGRAM [ARG...]\n");
  std::exit(2);
}

void write_all(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) die("cannot type");
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool console = false;
  std::string lines_in;
  std::string stdout_file;
  int pause_ms = 20;
  int at = 1;
  for (; at < argc && argv[at][0] == '-'; ++at) {
    const std::string option = argv[at];
    if (option == "--console") {
      console = true;
    } else if (option == "--lines-in" && at + 1 < argc) {
      lines_in = argv[++at];
    } else if (option == "--stdout" && at + 1 < argc) {
      stdout_file = argv[++at];
    } else if (option == "--pause" && at + 1 < argc) {
      pause_ms = std::atoi(argv[++at]);
    } else {
      usage();
    }
  }
  if (argc - at < 2 || (!lines_in.empty() && !console)) usage();
  std::vector<std::string> lines;
  {
    FILE* typed = std::fopen(argv[at], "rb");
    if (typed == nullptr) die(std::string("cannot read ") + argv[at]);
    std::string line;
    for (int c; (c = std::fgetc(typed)) != EOF;) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    if (!line.empty()) lines.push_back(line);
    std::fclose(typed);
  }
  char** const command = argv + at + 1;

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) die("no pseudo-terminal");
  const char* const slave_name = ::ptsname(master);
  if (slave_name == nullptr) die("ptsname");
  const std::string slave_path = slave_name;
  // Kept open here to ask how much typed input the program has not taken.
  const int slave = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) die("cannot open " + slave_path);
  const winsize size{24, 80, 0, 0};
  ::ioctl(slave, TIOCSWINSZ, &size);
  if (!console) {
    termios mode{};
    if (::tcgetattr(slave, &mode) != 0) die("tcgetattr");
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL);
    mode.c_lflag |= ICANON;
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (::tcsetattr(slave, TCSANOW, &mode) != 0) die("tcsetattr");
  }

  const pid_t pid = ::fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    ::setsid();
    const int terminal = ::open(slave_path.c_str(), O_RDWR);  // becomes the controlling terminal
    if (terminal < 0) _exit(125);
    ::ioctl(terminal, TIOCSCTTY, 0);
    const int out = stdout_file.empty() ? terminal : ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(terminal, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(terminal, 2) < 0) _exit(125);
    for (int fd = 3; fd < 64; ++fd) ::close(fd);
    std::signal(SIGPIPE, SIG_DFL);
    ::execvp(command[0], command);
    _exit(126);
  }

  // What the terminal shows, read as it comes so the program never waits
  // for room to write.
  std::string shown;
  std::atomic<bool> stop_reading = false;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      pollfd entry{master, POLLIN, 0};
      const int ready = ::poll(&entry, 1, 50);
      if (ready == 0) {
        if (stop_reading) break;
        continue;
      }
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EIO: every copy of the terminal is closed
      shown.append(buffer, static_cast<std::size_t>(n));
    }
  });

  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  std::optional<int> status;
  const auto ended = [&] {
    if (status) return true;
    int raw = 0;
    if (::waitpid(pid, &raw, WNOHANG) == pid) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status.has_value();
  };
  const auto pause = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms)); };
  if (console) {
    for (termios mode{}; ::tcgetattr(slave, &mode) == 0 && (mode.c_lflag & ICANON) != 0;) {
      if (ended() || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Until FILE holds `count` line ends (or the program has ended).
  const auto wait_for_lines = [&](std::size_t count) {
    for (;;) {
      std::size_t held = 0;
      if (FILE* file = std::fopen(lines_in.c_str(), "rb")) {
        for (int c; (c = std::fgetc(file)) != EOF;) held += c == '\n';
        std::fclose(file);
      }
      if (held >= count || ended() || std::chrono::steady_clock::now() > deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  const std::string enter = console ? "\r" : "\n";
  std::vector<std::string> keys;
  for (const auto& line : lines) keys.push_back(line + enter);
  if (!console) keys.push_back("\x04");  // Ctrl-D
  for (std::size_t typed = 0; typed < keys.size(); ++typed) {
    if (!lines_in.empty()) wait_for_lines(typed);
    if (ended()) break;
    write_all(master, keys[typed]);
    // Until the program (or the console) has taken it, then a pause.
    int left = 0;
    while (::ioctl(slave, FIONREAD, &left) == 0 && left > 0 && !ended() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    pause();
  }
  if (!lines_in.empty()) {
    wait_for_lines(keys.size());
    if (!ended()) {
      ::kill(-pid, SIGKILL);  // the group the program leads (setsid above)
      while (!ended()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      status = 0;
    }
  }
  while (!ended()) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "type_lines: %s did not end after %lld s: killed\n", command[0],
                   static_cast<long long>(kLimit.count()));
      ::kill(-pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(slave);
  if (console) {
    // Wine's console may outlive the program a little, holding the
    // terminal: what it shows after the program has ended is not waited for.
    stop_reading = true;
  }
  reader.join();
  ::close(master);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  return *status;
}
