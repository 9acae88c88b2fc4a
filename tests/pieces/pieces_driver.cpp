// Gives a program its input through a pipe in pieces, with pauses between
// them, and checks that it does exactly what it does with the same input
// from a file: the same standard output, standard error, exit status and
// (for capwords) the same file.
//
//   pieces_driver [--seed N] [--cuttings K] [--only INPUT] [--cases A,B,...]
//                 [--no-generated] [--pause MS] [--drive-d LINK] PROGRAM CASES_DIR
//
// The inputs are the `in` file of every case directory in CASES_DIR (the
// program's golden cases; --cases names the ones to take) and a few larger
// inputs made here for the program (named generated-*; --no-generated
// leaves them out). Each input is cut K times (3 by default); cutting k
// uses the seed N + k (N is 1 by default) and the same seed always cuts an
// input the same way. --only runs the one input of that name. A failure
// prints the command that repeats the cutting alone.
//
// The pieces are 1 byte to a few KiB; cuts are also placed inside CR LF
// pairs, inside two-byte GBK characters and at the edges of the console
// layer's blocks (every 64 KiB, and each side of every 256 KiB). After
// most pieces the driver waits until the program has taken all of it from
// the pipe, then pauses (2 ms by default): the program's next read then
// finds the pipe empty, which is when it sends what it has written before
// it waits. A slow machine only makes fewer reads find it empty, never a
// wrong result. The other pieces follow at once, so reads also meet
// several pieces together.
//
// --drive-d LINK is for programs run under Wine: LINK (the prefix's
// dosdevices/d:) points at each run's directory, where capwords' file is
// then test.txt.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kInputBlock = std::size_t{1} << 18;  // Input::kDefaultCapacity
constexpr std::size_t kTextBlock = std::size_t{1} << 16;   // a Windows text stream's buffer
constexpr auto kRunLimit = std::chrono::seconds(120);      // a run that takes longer hangs

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "pieces_driver: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

std::optional<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

void write_file(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die("cannot write " + path);
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) die("cannot write " + path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

bool is_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// ---------------------------------------------------------------------------
// The inputs.

// What a case sets up around the program, for the cases whose `run` script
// does more than give it the input.
enum class Setup {
  none,
  file_is_directory,  // capwords cannot create its file
  file_is_full,       // capwords' file is /dev/full
  stdout_is_full,     // standard output is /dev/full
};

struct Piped {
  std::string name;
  std::string input;
  Setup setup = Setup::none;
};

// Every case's input is taken, as plain input. A case whose run script
// makes capwords' file or standard output unwritable gets the same here,
// on the platform it is for.
Setup setup_of(const std::string& case_dir, const std::string& name, const std::string& platform) {
  if (!is_file(case_dir + "/run")) return Setup::none;
  const auto only = read_file(case_dir + "/platform");
  if (only && only->compare(0, platform.size() + 1, platform + ":") != 0) return Setup::none;
  if (name == "cannot-open" || name == "input-left-unread") return Setup::file_is_directory;
  if (name == "disk-full") return Setup::file_is_full;
  if (name == "write-error") return Setup::stdout_is_full;
  return Setup::none;
}

std::vector<Piped> golden_inputs(const std::string& cases_dir, const std::set<std::string>& chosen,
                                 const std::string& platform) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(cases_dir.c_str());
  if (dir == nullptr) die("cannot read " + cases_dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  std::vector<Piped> inputs;
  for (const auto& name : names) {
    if (!chosen.empty() && chosen.count(name) == 0) continue;
    const std::string case_dir = cases_dir + "/" + name;
    if (!is_file(case_dir + "/in")) continue;
    const Setup setup = setup_of(case_dir, name, platform);
    const std::string input = *read_file(case_dir + "/in");
    // The same input with the same setup is run once.
    const bool seen = std::any_of(inputs.begin(), inputs.end(),
                                  [&](const Piped& p) { return p.input == input && p.setup == setup; });
    if (!seen) inputs.push_back({name, input, setup});
  }
  for (const auto& name : chosen) {
    if (!std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n == name; })) {
      std::fprintf(stderr, "pieces_driver: no case %s in %s\n", name.c_str(), cases_dir.c_str());
      std::exit(2);
    }
  }
  return inputs;
}

// The larger inputs, made the same way every time: each crosses the
// console layer's blocks, carries CR LF line ends and (where text is kept)
// GBK characters.
class Maker {
 public:
  explicit Maker(std::uint32_t seed) : rng_(seed) {}
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }
  std::string line_end() { return below(3) == 0 ? "\r\n" : "\n"; }
  std::string gbk_char() {
    const char c[2] = {static_cast<char>(0xb0 + below(0x48)), static_cast<char>(0xa1 + below(0x5e))};
    return std::string(c, 2);
  }
  std::string word(std::size_t longest) {
    std::string w;
    const std::size_t length = 1 + below(static_cast<std::uint32_t>(longest));
    while (w.size() < length) {
      if (below(6) == 0) {
        w += gbk_char();
      } else {
        w += static_cast<char>((below(4) == 0 ? 'A' : 'a') + below(26));
      }
    }
    return w;
  }

 private:
  std::mt19937 rng_;
};

std::string capwords_text(Maker& m, std::size_t size) {
  static const char* const between[] = {" ", "  ", ". ", ".", " \t", "\r\n", "\n", "\r", ", ", "1 "};
  std::string text;
  while (text.size() < size) {
    text += m.word(12);
    text += between[m.below(std::size(between))];
  }
  return text;
}

std::string hexdigits_numbers(Maker& m, std::size_t count, bool bad_at_the_end) {
  std::string text = std::to_string(count) + m.line_end();
  for (std::size_t i = 0; i < count; ++i) {
    switch (m.below(4)) {
      case 0: text += std::to_string(m.below(1000)); break;
      case 1: text += "-" + std::to_string(m.below(2147483647u) + 1); break;
      case 2: text += std::to_string(m.below(4294967295u)); break;
      default: text += "+" + std::to_string(m.below(65536)); break;
    }
    text += m.below(5) == 0 ? m.line_end() : std::string(1 + m.below(2), ' ');
  }
  if (bad_at_the_end) text.replace(text.size() - 1, 1, " 0x1F\n");
  return text;
}

std::string scoresheet_class(Maker& m, std::size_t students, std::size_t corrections) {
  static const char* const scores[] = {"85", "61.5", "99.99", "0", "-3.5", "100", "72.25", "1e2", "88.125"};
  static const char* const subjects[] = {"English", "Math", "Physics", "C", "math"};
  std::string text = std::to_string(students) + m.line_end();
  for (std::size_t i = 0; i < students; ++i) {
    text += "S" + std::to_string(m.below(static_cast<std::uint32_t>(students)) + 1) + " " + m.word(12);
    for (int s = 0; s < 4; ++s) text += std::string(" ") + scores[m.below(std::size(scores))];
    text += m.line_end();
  }
  text += std::to_string(corrections) + m.line_end();
  for (std::size_t i = 0; i < corrections; ++i) {
    text += "S" + std::to_string(m.below(static_cast<std::uint32_t>(students) + 20) + 1) + " " +
            subjects[m.below(std::size(subjects))] + " " + scores[m.below(std::size(scores))] + m.line_end();
  }
  return text;
}

std::string primesum_pairs(Maker& m, std::size_t pairs) {
  std::string text;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::uint32_t first = m.below(200000) + 1;
    text += std::to_string(first) + (m.below(4) == 0 ? m.line_end() : " ") + std::to_string(first + m.below(9)) +
            m.line_end();
  }
  return text + "0 0" + m.line_end();
}

std::vector<Piped> generated_inputs(const std::string& program) {
  Maker m(20240601);
  if (program == "capwords") {
    return {{"generated-text", capwords_text(m, 600 * 1024)},
            // One long line, then a few bytes after it.
            {"generated-long-line", std::string(300000, 'x') + "\n y\n"}};
  }
  if (program == "hexdigits") {
    return {{"generated-numbers", hexdigits_numbers(m, 50000, false)},
            {"generated-bad-last-number", hexdigits_numbers(m, 30000, true)}};
  }
  if (program == "scoresheet") return {{"generated-class", scoresheet_class(m, 7000, 400)}};
  if (program == "primesum" || program == "primesum2") {
    return {{"generated-pairs", primesum_pairs(m, 30000)},
            // A long walk: its output crosses many blocks before the next read.
            {"generated-long-walk", "4 400000\n6 8\r\n0 0\n"}};
  }
  return {};
}

// ---------------------------------------------------------------------------
// Cutting.

// Where each piece ends, as offsets into the input (the last is its size).
std::vector<std::size_t> cut(std::string_view input, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  const std::size_t size = input.size();
  std::set<std::size_t> at;
  // Up to `most` of the places, chosen at random.
  const auto some = [&](std::vector<std::size_t> places, std::size_t most) {
    std::shuffle(places.begin(), places.end(), rng);
    for (std::size_t i = 0; i < places.size() && i < most; ++i) at.insert(places[i]);
  };
  std::vector<std::size_t> crlf;
  std::vector<std::size_t> gbk;
  for (std::size_t i = 0; i + 1 < size; ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    const auto next = static_cast<unsigned char>(input[i + 1]);
    if (c == '\r' && next == '\n') {
      crlf.push_back(i + 1);
    } else if (c >= 0x81 && c <= 0xfe && next >= 0x40 && next <= 0xfe && next != 0x7f) {
      gbk.push_back(++i);  // inside the character; the next starts after it
    }
  }
  some(crlf, 16);
  some(gbk, 16);
  for (std::size_t edge = kTextBlock; edge < size; edge += kTextBlock) {
    at.insert(edge);
    if (edge % kInputBlock == 0) {
      at.insert(edge - 1);
      at.insert(edge + 1);
    }
  }
  // Random pieces in between, up to a sixteenth of the input (at least 4
  // bytes, at most 4 KiB), and a quarter of them 16 bytes at most.
  const std::size_t longest = std::clamp<std::size_t>(size / 16, 4, 4096);
  const std::size_t short_piece = std::min<std::size_t>(longest, 16);
  for (std::size_t end = 0;;) {
    end += 1 + rng() % (rng() % 4 == 0 ? short_piece : longest);
    if (end >= size) break;
    at.insert(end);
  }
  at.erase(0);
  at.erase(at.lower_bound(size), at.end());
  std::vector<std::size_t> ends(at.begin(), at.end());
  ends.push_back(size);
  return ends;
}

// ---------------------------------------------------------------------------
// Running.

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal
  std::string out;
  std::string err;
  std::optional<std::string> file;  // capwords' file, when it is a regular file
  bool hung = false;
};

struct Runner {
  std::string program;
  std::string drive_d;  // the Wine prefix's link for drive D, or empty
  int pause_ms = 2;

  std::string file_in(const std::string& work) const {
    return drive_d.empty() ? work + "/d:\\test.txt" : work + "/test.txt";
  }

  // Starts the program in `work` with `in` as its standard input.
  pid_t start(const std::string& work, int in, Setup setup) const {
    if (!drive_d.empty()) {
      ::unlink(drive_d.c_str());
      if (::symlink(work.c_str(), drive_d.c_str()) != 0) die("cannot link " + drive_d);
    }
    if (setup == Setup::file_is_directory && ::mkdir(file_in(work).c_str(), 0755) != 0) die("mkdir");
    if (setup == Setup::file_is_full && ::symlink("/dev/full", file_in(work).c_str()) != 0) die("symlink");
    const pid_t pid = ::fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
      if (::chdir(work.c_str()) != 0) _exit(125);
      const int out = setup == Setup::stdout_is_full ? ::open("/dev/full", O_WRONLY)
                                                     : ::open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(".err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) _exit(125);
      for (int fd = 3; fd < 64; ++fd) ::close(fd);
      std::signal(SIGPIPE, SIG_DFL);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(126);
    }
    return pid;
  }

  Outcome finish(const std::string& work, pid_t pid, std::optional<int> status,
                 std::chrono::steady_clock::time_point deadline) const {
    Outcome outcome;
    while (!status) {
      int raw = 0;
      const pid_t done = ::waitpid(pid, &raw, WNOHANG);
      if (done < 0) die("waitpid");
      if (done == pid) {
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      } else if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        outcome.hung = true;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    outcome.status = *status;
    outcome.out = read_file(work + "/.out").value_or("");
    outcome.err = read_file(work + "/.err").value_or("");
    if (is_file(file_in(work))) outcome.file = read_file(file_in(work));
    return outcome;
  }

  // The input from a file.
  Outcome from_file(const std::string& work, const Piped& piped) const {
    const std::string path = work + "/.in";
    write_file(path, piped.input);
    const int in = ::open(path.c_str(), O_RDONLY);
    if (in < 0) die("cannot read " + path);
    const pid_t pid = start(work, in, piped.setup);
    ::close(in);
    return finish(work, pid, std::nullopt, std::chrono::steady_clock::now() + kRunLimit);
  }

  // The input through a pipe, in the pieces that end at `ends`; every
  // piece for which `rng` says so is followed by a wait and a pause.
  Outcome through_pipe(const std::string& work, const Piped& piped, const std::vector<std::size_t>& ends,
                       std::uint64_t seed, std::size_t& pauses) const {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) die("pipe");
    const pid_t pid = start(work, pipe_fds[0], piped.setup);
    ::close(pipe_fds[0]);
    const int to = pipe_fds[1];
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    std::optional<int> status;
    // True once the program has ended (its status kept).
    const auto ended = [&] {
      if (status) return true;
      int raw = 0;
      const pid_t done = ::waitpid(pid, &raw, WNOHANG);
      if (done == pid) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status.has_value();
    };
    std::mt19937_64 rng(seed ^ 0x9e3779b97f4a7c15u);
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
      bool gone = false;
      for (std::size_t done = begin; done < end;) {
        const ssize_t n = ::write(to, piped.input.data() + done, end - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {  // EPIPE: the program has stopped reading
          gone = true;
          break;
        }
        done += static_cast<std::size_t>(n);
      }
      begin = end;
      if (gone || end == piped.input.size()) break;
      if (rng() % 8 == 0) continue;  // the next piece at once
      // Until the program has taken the piece (or has ended), then a pause.
      int left = 0;
      while (::ioctl(to, FIONREAD, &left) == 0 && left > 0 && !ended() &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      if (status) break;
      ++pauses;
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    ::close(to);
    return finish(work, pid, status, deadline);
  }
};

std::string make_work_dir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pieces.XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) die("mkdtemp");
  return name;
}

void remove_work_dir(const std::string& dir) {
  const std::string command = "rm -rf '" + dir + "'";
  if (std::system(command.c_str()) != 0) die("cannot remove " + dir);
}

// A few bytes of `text` from `at`, printable.
std::string excerpt(std::string_view text, std::size_t at) {
  const std::size_t from = at < 16 ? 0 : at - 16;
  std::string shown;
  for (std::size_t i = from; i < text.size() && i < at + 24; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    char code[8];
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c >= 0x7f || c == '\\') {
      std::snprintf(code, sizeof code, "\\x%02X", c);
      shown += code;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return "\"" + shown + "\"";
}

// The differences between the two outcomes, one line each.
std::vector<std::string> differences(const Outcome& file, const Outcome& pipe) {
  std::vector<std::string> found;
  if (pipe.hung) found.push_back("no end after " + std::to_string(kRunLimit.count()) + " s: killed");
  if (file.status != pipe.status) {
    found.push_back("exit status " + std::to_string(pipe.status) + ", from a file " + std::to_string(file.status));
  }
  const auto compare = [&](const char* what, std::string_view expected, std::string_view actual) {
    if (expected == actual) return;
    const auto where = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const auto at = static_cast<std::size_t>(where.first - expected.begin());
    found.push_back(std::string(what) + ": " + std::to_string(actual.size()) + " bytes, from a file " +
                    std::to_string(expected.size()) + "; first difference at byte " + std::to_string(at) +
                    ": " + excerpt(actual, at) + ", from a file " + excerpt(expected, at));
  };
  compare("standard output", file.out, pipe.out);
  compare("standard error", file.err, pipe.err);
  if (file.file.has_value() != pipe.file.has_value()) {
    found.push_back(std::string("capwords' file ") + (pipe.file ? "written" : "not written") +
                    ", from a file " + (file.file ? "written" : "not written"));
  } else if (file.file) {
    compare("capwords' file", *file.file, *pipe.file);
  }
  return found;
}

std::string basename_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string shell_quoted(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./:=,+") == std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void usage() {
  std::fprintf(stderr,
               "usage: pieces_driver [--seed N] [--cuttings K] [--only INPUT] [--cases A,B,...] [--no-generated]\n"
               "                     [--pause MS] [--drive-d LINK] PROGRAM CASES_DIR\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t first_seed = 1;
  int cuttings = 3;
  std::string only;
  std::set<std::string> chosen;
  bool generated = true;
  Runner runner;
  std::vector<std::string> places;
  std::vector<std::string> kept_options;  // for the command that repeats a cutting
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&] {
      if (i + 1 >= argc) usage();
      return std::string(argv[++i]);
    };
    if (arg == "--seed") {
      first_seed = std::stoull(value());
    } else if (arg == "--cuttings") {
      cuttings = std::stoi(value());
    } else if (arg == "--only") {
      only = value();
    } else if (arg == "--cases") {
      const std::string list = value();
      for (std::size_t from = 0; from <= list.size();) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        if (comma > from) chosen.insert(list.substr(from, comma - from));
        from = comma + 1;
      }
    } else if (arg == "--no-generated") {
      generated = false;
    } else if (arg == "--pause") {
      runner.pause_ms = std::stoi(value());
      kept_options.insert(kept_options.end(), {arg, argv[i]});
    } else if (arg == "--drive-d") {
      runner.drive_d = value();
      kept_options.insert(kept_options.end(), {arg, argv[i]});
    } else if (!arg.empty() && arg[0] == '-') {
      usage();
    } else {
      places.push_back(arg);
    }
  }
  if (places.size() != 2 || cuttings < 1) usage();
  char* absolute = ::realpath(places[0].c_str(), nullptr);
  if (absolute == nullptr) die("cannot find " + places[0]);
  runner.program = absolute;
  std::free(absolute);
  const std::string cases_dir = places[1];
  const std::string name = basename_of(runner.program);
  const std::string platform = runner.drive_d.empty() ? "linux" : "windows";

  // The programs' messages as the golden cases have them.
  ::setenv("LC_ALL", "C", 1);
  ::unsetenv("LANGUAGE");
  ::unsetenv("LC_MESSAGES");
  ::unsetenv("LANG");
  std::signal(SIGPIPE, SIG_IGN);

  // One input alone: a case taken whatever other case has the same input.
  const bool only_generated = only.rfind("generated-", 0) == 0;
  if (!only.empty() && !only_generated) chosen = {only};
  std::vector<Piped> inputs;
  if (!only_generated) inputs = golden_inputs(cases_dir, chosen, platform);
  if (generated || only_generated) {
    for (auto& made : generated_inputs(name)) inputs.push_back(std::move(made));
  }
  if (!only.empty()) {
    std::erase_if(inputs, [&](const Piped& p) { return p.name != only; });
    if (inputs.empty()) {
      std::fprintf(stderr, "pieces_driver: no input %s for %s\n", only.c_str(), name.c_str());
      return 2;
    }
  }

  const auto started = std::chrono::steady_clock::now();
  int runs = 0;
  int failed = 0;
  std::size_t pieces = 0;
  std::size_t pauses = 0;
  for (const Piped& piped : inputs) {
    const std::string reference_dir = make_work_dir();
    const Outcome reference = runner.from_file(reference_dir, piped);
    remove_work_dir(reference_dir);
    if (reference.status == 125 || reference.status == 126) {
      std::fprintf(stderr, "pieces_driver: cannot start %s\n", runner.program.c_str());
      return 2;
    }
    for (int k = 0; k < cuttings; ++k) {
      const std::uint64_t seed = first_seed + static_cast<std::uint64_t>(k);
      const std::vector<std::size_t> ends = cut(piped.input, seed);
      pieces += ends.size();
      const std::string work = make_work_dir();
      const Outcome outcome = runner.through_pipe(work, piped, ends, seed, pauses);
      remove_work_dir(work);
      ++runs;
      const auto found = differences(reference, outcome);
      if (found.empty()) continue;
      ++failed;
      std::printf("FAILED: %s, input %s (%zu bytes) in %zu pieces, seed %llu:\n", name.c_str(), piped.name.c_str(),
                  piped.input.size(), ends.size(), static_cast<unsigned long long>(seed));
      for (const auto& line : found) std::printf("  %s\n", line.c_str());
      std::string again = shell_quoted(argv[0]) + " --seed " + std::to_string(seed) + " --cuttings 1 --only " +
                          shell_quoted(piped.name);
      for (const auto& option : kept_options) again += " " + shell_quoted(option);
      again += " " + shell_quoted(runner.program) + " " + shell_quoted(cases_dir);
      std::printf("  again: %s\n", again.c_str());
      std::fflush(stdout);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%s: %zu inputs, %d cuttings each (seeds %llu to %llu): %d runs in %zu pieces, %zu pauses, %d failed; "
              "%.1f s\n",
              name.c_str(), inputs.size(), cuttings, static_cast<unsigned long long>(first_seed),
              static_cast<unsigned long long>(first_seed + static_cast<std::uint64_t>(cuttings) - 1), runs, pieces,
              pauses, failed, seconds);
  for (const Piped& piped : inputs) std::printf("  %s (%zu bytes)\n", piped.name.c_str(), piped.input.size());
  return failed == 0 ? 0 : 1;
}
