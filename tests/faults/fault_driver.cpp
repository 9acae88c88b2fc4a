// Runs the real executables under faults of the system and checks that each
// run ends as it must: the expected status, one expected line on standard
// error, and standard output (or the written file) an exact prefix of what
// the same run writes without the fault.
//
//   fault_driver BIN_DIR [--no-address-limit] [--preload LIBRARY]
//                [--allocations LIBRARY] [--locales DIR] [ROW...]
//   fault_driver BIN_DIR --io LIBRARY [--locales DIR] [SWEEP...]
//
// runs the rows named, or every row of the table below; --no-address-limit
// leaves out the rows that limit the address space or the memory (a
// sanitizer's shadow memory needs far more than they allow, and its own
// allocator stands in front of the C library's). The --preload LIBRARY is
// preloaded into the rows whose helper threads run out of memory: it fails
// every allocation made on a thread other than the first. The
// --allocations LIBRARY counts a run's allocations and fails the one it is
// told to: the rows that fail each allocation of a run in turn need it.
// With --io LIBRARY (tests/faults/nth_io_fails.cpp) only the I/O sweep runs
// (below), each sweep whose name starts with one of those given, or all.
// DIR holds the locales made by tests/golden/locales.sh, for the rows that
// run in Chinese.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string bin_dir;
std::string preload;  // the library that fails the helper threads' allocations
std::string allocations;  // the library that counts allocations and fails one
std::string locales;  // the directory of the zh_CN locales

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "fault_driver: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

std::string read_file(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

void write_file(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die("cannot write " + path);
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) die("cannot write " + path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// How a program is started.
struct Start {
  Start(std::string name, std::string bytes = {}) : program(std::move(name)), input(std::move(bytes)) {}
  std::string program;
  std::string input;             // standard input, from a file
  bool input_is_directory = false;
  rlim_t address_limit = 0;      // RLIMIT_AS in bytes, when not 0
  std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE in bytes
  bool stderr_closed = false;
  bool helpers_out_of_memory = false;  // preloads the library that fails their allocations
  std::function<void()> in_work_dir;  // prepares the working directory
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;  // set in the program's
};

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal
  std::string out;
  std::string err;
  std::string file;  // capwords' file, when it is a regular file
  std::string allocations;  // what the counting library wrote, when it was preloaded
};

std::string work_dir() {
  char name[] = "/tmp/faults.XXXXXX";
  if (::mkdtemp(name) == nullptr) die("mkdtemp");
  return name;
}

void remove_dir(const std::string& dir) {
  if (::chdir("/") != 0) die("chdir");
  const std::string command = "rm -rf '" + dir + "'";
  if (std::system(command.c_str()) != 0) die("cannot remove " + dir);
}

int wait_status(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) die("waitpid");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `start` in the working directory `work`, which it may run in again.
Outcome run_in(const std::string& work, const Start& start) {
  write_file(work + "/.in", start.input);
  const std::string file = work + "/d:\\test.txt";
  const std::string counted = work + "/.allocations";
  for (const std::string& left : {file, counted}) ::unlink(left.c_str());  // from a run before
  if (start.in_work_dir) {
    if (::chdir(work.c_str()) != 0) die("chdir");
    start.in_work_dir();
  }
  const std::string program = bin_dir + "/" + start.program;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : start.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Standard error is a pipe, which no file-size limit touches; its one
  // line fits the pipe, so it is read once the program has ended.
  // Closed on exec: a program started meanwhile from another thread must
  // not hold it open.
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) die("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    if (::chdir(work.c_str()) != 0) _exit(125);
    const int in = ::open(start.input_is_directory ? "/" : ".in", O_RDONLY);
    const int out = ::open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err_pipe[1], 2) < 0) _exit(125);
    ::close(in);
    ::close(out);
    ::close(err_pipe[0]);
    ::close(err_pipe[1]);
    if (start.stderr_closed) ::close(2);
    if (start.address_limit != 0) {
      const rlimit limit{start.address_limit, start.address_limit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    }
    if (start.file_size_limit) {
      const rlimit limit{*start.file_size_limit, *start.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (start.helpers_out_of_memory && ::setenv("LD_PRELOAD", preload.c_str(), 1) != 0) _exit(125);
    for (const auto& [name, value] : start.environment) {
      if (::setenv(name.c_str(), value.c_str(), 1) != 0) _exit(125);
    }
    std::signal(SIGPIPE, SIG_DFL);
    ::execv(program.c_str(), argv.data());
    _exit(126);
  }
  ::close(err_pipe[1]);
  Outcome outcome;
  outcome.status = wait_status(pid);
  outcome.out = read_file(work + "/.out");
  char buffer[4096];
  for (ssize_t n; (n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;) {
    outcome.err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(err_pipe[0]);
  struct stat info {};
  if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) outcome.file = read_file(file);
  outcome.allocations = read_file(counted);
  return outcome;
}

Outcome run(const Start& start) {
  const std::string work = work_dir();
  Outcome outcome = run_in(work, start);
  remove_dir(work);
  return outcome;
}

// A program whose standard input or output is a pipe with O_NONBLOCK set on
// the program's end. With `late_input`, the input is written only after a
// pause; with `slow_reader`, the output is read a little at a time with
// pauses between.
Outcome run_nonblocking(const std::string& program_name, const std::string& input, bool late_input,
                        bool slow_reader) {
  int in_pipe[2];
  int out_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0) die("pipe");
  if (late_input) ::fcntl(in_pipe[0], F_SETFL, ::fcntl(in_pipe[0], F_GETFL) | O_NONBLOCK);
  if (slow_reader) ::fcntl(out_pipe[1], F_SETFL, ::fcntl(out_pipe[1], F_GETFL) | O_NONBLOCK);
  const std::string program = bin_dir + "/" + program_name;
  const pid_t pid = ::fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    if (::dup2(in_pipe[0], 0) < 0 || ::dup2(out_pipe[1], 1) < 0) _exit(125);
    for (const int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) ::close(fd);
    std::signal(SIGPIPE, SIG_DFL);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(126);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  // The input goes in from another thread, so the reading below never
  // waits on the program waiting on us.
  std::thread feeder([&] {
    if (late_input) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (std::size_t done = 0; done < input.size();) {
      const ssize_t n = ::write(in_pipe[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(in_pipe[1]);
  });
  Outcome outcome;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out_pipe[0], buffer, sizeof buffer)) > 0;) {
    outcome.out.append(buffer, static_cast<std::size_t>(n));
    if (slow_reader) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  feeder.join();
  ::close(out_pipe[0]);
  outcome.status = wait_status(pid);
  return outcome;
}

// A program whose standard error is a pipe with O_NONBLOCK set on it,
// full when the program starts and read only after a pause: the program
// waits for room for its error line, as it does for its output, instead of
// dropping the line. Standard input and output are files, as in run().
Outcome run_stderr_full(const Start& start) {
  const std::string work = work_dir();
  write_file(work + "/.in", start.input);
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) die("pipe");
  ::fcntl(err_pipe[1], F_SETFL, ::fcntl(err_pipe[1], F_GETFL) | O_NONBLOCK);
  std::size_t filled = 0;
  const std::string filler(4096, '#');
  for (ssize_t n; (n = ::write(err_pipe[1], filler.data(), filler.size())) > 0;) filled += static_cast<std::size_t>(n);
  const std::string program = bin_dir + "/" + start.program;
  const pid_t pid = ::fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    if (::chdir(work.c_str()) != 0) _exit(125);
    const int in = ::open(".in", O_RDONLY);
    const int out = ::open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err_pipe[1], 2) < 0) _exit(125);
    std::signal(SIGPIPE, SIG_DFL);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(126);
  }
  ::close(err_pipe[1]);
  // Long enough for the program to meet the full pipe; a slow machine only
  // makes it meet it later.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string err;
  char buffer[4096];
  for (ssize_t n; (n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
  ::close(err_pipe[0]);
  Outcome outcome;
  outcome.status = wait_status(pid);
  outcome.out = read_file(work + "/.out");
  if (err.size() < filled || err.compare(0, filled, std::string(filled, '#')) != 0) die("the filler of standard error");
  outcome.err = err.substr(filled);
  remove_dir(work);
  return outcome;
}

// A program reading a file that changes under it: its standard input is
// the file `input`, its output a pipe read only once `cue` bytes have come
// (the program waits on the pipe meanwhile, not far into its input); then
// `change` is done to the file, and the rest of the output read.
Outcome run_input_changed(const std::string& program_name, const std::string& input, std::size_t cue,
                          const std::function<void(const std::string& file)>& change) {
  const std::string work = work_dir();
  const std::string file = work + "/.in";
  write_file(file, input);
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) die("pipe");
  const std::string program = bin_dir + "/" + program_name;
  const pid_t pid = ::fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    const int in = ::open(file.c_str(), O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out_pipe[1], 1) < 0 || ::dup2(err_pipe[1], 2) < 0) _exit(125);
    for (const int fd : {in, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
    std::signal(SIGPIPE, SIG_DFL);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(126);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Outcome outcome;
  char buffer[65536];
  bool changed = false;
  for (ssize_t n; (n = ::read(out_pipe[0], buffer, sizeof buffer)) > 0;) {
    outcome.out.append(buffer, static_cast<std::size_t>(n));
    if (!changed && outcome.out.size() >= cue) {
      change(file);
      changed = true;
    }
  }
  ::close(out_pipe[0]);
  if (!changed) change(file);  // the output was shorter than the cue: after the run
  for (ssize_t n; (n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;) {
    outcome.err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(err_pipe[0]);
  outcome.status = wait_status(pid);
  remove_dir(work);
  return outcome;
}

// capwords started with standard error closed and its input a pipe held
// open: while it waits for input, what its descriptor 2 is. The file it
// opened must not have taken that place. The outcome's stderr holds the
// answer when it is anything but /dev/null.
Outcome descriptor_2_of_capwords() {
  const std::string work = work_dir();
  int in_pipe[2];
  if (::pipe(in_pipe) != 0) die("pipe");
  const std::string program = bin_dir + "/capwords";
  const pid_t pid = ::fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    if (::chdir(work.c_str()) != 0 || ::dup2(in_pipe[0], 0) < 0) _exit(125);
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    ::close(2);
    std::signal(SIGPIPE, SIG_DFL);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(126);
  }
  ::close(in_pipe[0]);
  // Once the file exists, the program has opened it and waits for input.
  const std::string file = work + "/d:\\test.txt";
  for (int i = 0; i < 500 && ::access(file.c_str(), F_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  char target[4096] = {};
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/2";
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  const std::string fd2 = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "closed";
  ::close(in_pipe[1]);
  Outcome outcome;
  outcome.status = wait_status(pid);
  if (fd2 != "/dev/null") outcome.err = "descriptor 2 is " + fd2 + "\n";
  remove_dir(work);
  return outcome;
}

std::string class_of(int students, int corrections) {
  std::string text = std::to_string(students) + "\n";
  char line[128];
  for (int i = 1; i <= students; ++i) {
    std::snprintf(line, sizeof line, "S%07d N%d %d.5 %d %d 7\n", i, i, i % 100, i % 37, i % 91);
    text += line;
  }
  text += std::to_string(corrections) + "\n";
  for (int i = 1; i <= corrections; ++i) {
    std::snprintf(line, sizeof line, "S%07d Math 5\n", i * 3);
    text += line;
  }
  return text;
}

// What a row expects of the output beside its status and stderr line.
enum class Kept {
  prefix,      // an exact prefix of the output of the run without the fault
  up_to,       // exactly the output without the fault, up to and including `marker`
  whole,       // exactly the output without the fault
  limit,       // exactly the first `bytes` bytes of the output without the fault
};

struct Row {
  std::string name;
  std::function<Outcome()> run;
  Start normal;  // the same run without the fault
  int status;
  std::string stderr_line;  // the whole of stderr, line end excluded; "{n}" stands for any number
  Kept kept;
  std::string marker = {};
  std::size_t bytes = 0;
  bool in_file = false;  // the output checked is capwords' file
};

constexpr rlim_t kMiB = 1 << 20;
// The address space the dynamic C library's mappings take beside a
// program's own.
constexpr rlim_t kSharedLibraries = 3 * kMiB;

// A run in a working directory of its own, for a program that writes a file.
Start in_work_dir(Start start) {
  start.in_work_dir = [] {};
  return start;
}

std::vector<Row> rows() {
  std::vector<Row> table;
  const std::string class_200k = class_of(200000, 0);
  const std::string class_200k_corrected = class_of(200000, 20);

  // Memory runs out while the class is read: the prompts stay written.
  {
    Start s{"scoresheet", class_200k};
    s.address_limit = 12 * kMiB;
    table.push_back({"scoresheet-memory-while-reading", [s] { return run(s); }, {"scoresheet", class_200k}, 1,
                     "scoresheet: out of memory while reading student {n}", Kept::prefix});
  }
  // Memory runs out when the corrections need an index: the whole first
  // table and the prompts written before it are kept, to the last byte.
  {
    Start s{"scoresheet", class_200k_corrected};
    s.address_limit = 16 * kMiB + kSharedLibraries;
    table.push_back({"scoresheet-memory-while-correcting", [s] { return run(s); },
                     {"scoresheet", class_200k_corrected}, 1,
                     "scoresheet: out of memory while reading correction 17", Kept::up_to,
                     "\xd1\xa7\xba\xc5\xa3\xac\xbf\xc6\xc4\xbf\xba\xcd\xb3\xc9\xbc\xa8\xa3\xba\n"});
  }
  // Records take only their own size in address space: 200,000 students
  // (7 MB of records packed) run whole in 18 MiB, besides the C library's.
  {
    Start s{"scoresheet", class_200k};
    s.address_limit = 18 * kMiB + kSharedLibraries;
    table.push_back({"scoresheet-memory-enough-for-its-records", [s] { return run(s); }, {"scoresheet", class_200k},
                     0, "", Kept::whole});
  }
  // A file-size limit: the write past it fails like any other.
  const auto size_limited = [&table](const std::string& name, const std::string& program, const std::string& input,
                                     rlim_t limit, bool in_file) {
    Start s{program, input};
    s.file_size_limit = limit;
    if (in_file) s = in_work_dir(s);
    table.push_back({name, [s] { return run(s); }, {program, input}, 1, program + ": write error: File too large",
                     Kept::limit, {}, limit, in_file});
  };
  size_limited("primesum-file-size-limit", "primesum", "4 100000\n", 65536, false);
  size_limited("primesum2-file-size-limit", "primesum2", "4 100000\n", 65536, false);
  size_limited("scoresheet-file-size-limit", "scoresheet", class_of(2000, 3), 100000, false);
  {
    std::string numbers = "5000\n";
    for (int i = 0; i < 5000; ++i) numbers += std::to_string(i * 7919) + "\n";
    size_limited("hexdigits-file-size-limit", "hexdigits", numbers, 4096, false);
  }
  size_limited("rootstep-file-size-limit", "rootstep", "", 5, false);
  {
    std::string text;
    while (text.size() < 300000) text += "hello world. some words\n";
    size_limited("capwords-file-size-limit", "capwords", text, 65536, true);
  }
  // The same limits met past the first 8 MiB, where a second processor
  // writes the output on the console layer's writer thread (and hexdigits
  // reads its input ahead): the failure is reported just the same.
  size_limited("primesum-file-size-limit-written-behind", "primesum", "4 4000000\n", 12 * kMiB, false);
  size_limited("scoresheet-file-size-limit-written-behind", "scoresheet", class_200k, 12 * kMiB, false);
  {
    std::string numbers = "1000000\n";
    for (std::uint32_t i = 0; i < 1000000; ++i) numbers += std::to_string(i * 7919u) + "\n";  // below 2^32
    size_limited("hexdigits-file-size-limit-read-ahead-written-behind", "hexdigits", numbers, 10 * kMiB, false);
  }
  {
    std::string text;
    while (text.size() < 30 * kMiB) text += "hello world. some words\n";
    size_limited("capwords-file-size-limit-written-behind", "capwords", text, 12 * kMiB, true);
  }
  // Memory runs out on the helper threads: handing blocks over allocates
  // nothing once they have started, so each run is whole. Where a failed
  // write meets it, its reason is still what is reported.
  const std::string many_numbers = [] {
    std::string numbers = "1000000\n";
    for (std::uint32_t i = 0; i < 1000000; ++i) numbers += std::to_string(i * 7919u) + "\n";
    return numbers;
  }();
  const std::string long_text = [] {
    std::string text;
    while (text.size() < 30 * kMiB) text += "hello world. some words\n";
    return text;
  }();
  // Long enough for each hand-off to go round its ring many times.
  const std::string class_600k = class_of(600000, 20);
  for (const Start& normal : {Start("primesum", "4 20000000\n"), Start("primesum2", "4 20000000\n"),
                              Start("scoresheet", class_600k), Start("hexdigits", many_numbers),
                              in_work_dir(Start("capwords", long_text))}) {
    Start s = normal;
    s.helpers_out_of_memory = true;
    table.push_back({normal.program + "-memory-out-on-helper-threads", [s] { return run(s); }, normal, 0, "",
                     Kept::whole, {}, 0, normal.program == "capwords"});
  }
  {
    Start s{"hexdigits", many_numbers};
    s.helpers_out_of_memory = true;
    s.file_size_limit = 10 * kMiB;
    table.push_back({"hexdigits-memory-out-on-helper-threads-file-size-limit", [s] { return run(s); },
                     {"hexdigits", many_numbers}, 1, "hexdigits: write error: File too large", Kept::limit, {},
                     10 * kMiB});
  }
  // The input file cut short while hexdigits reads it in pieces on two
  // processors, behind where they have read and ahead of it (inside a
  // piece still to be read), at a line end: the lines written stay, the
  // run ends with its one line. And the file grown while it is read, from
  // the middle of a number on: the run reads the whole of it.
  for (const auto& [name, cut] : {std::pair{"hexdigits-input-cut-short-behind-the-pieces", std::size_t{1000000}},
                                  std::pair{"hexdigits-input-cut-short-ahead-of-the-pieces", std::size_t{5000000}}}) {
    const std::size_t at = many_numbers.rfind('\n', cut) + 1;
    table.push_back({name,
                     [at, many_numbers] {
                       return run_input_changed("hexdigits", many_numbers, 65536, [at](const std::string& file) {
                         if (::truncate(file.c_str(), static_cast<off_t>(at)) != 0) die("truncate");
                       });
                     },
                     {"hexdigits", many_numbers}, 1,
                     "hexdigits: expected 1000000 numbers, got end of input after {n} (line {n})", Kept::prefix});
  }
  {
    const std::size_t at = many_numbers.find('\n', many_numbers.size() * 3 / 5) - 3;
    table.push_back({"hexdigits-input-grown-while-read",
                     [at, many_numbers] {
                       return run_input_changed("hexdigits", many_numbers.substr(0, at), 65536,
                                                [at, &many_numbers](const std::string& file) {
                                                  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
                                                  const std::string rest = many_numbers.substr(at);
                                                  if (fd < 0 || ::write(fd, rest.data(), rest.size()) !=
                                                                    static_cast<ssize_t>(rest.size())) {
                                                    die("append");
                                                  }
                                                  ::close(fd);
                                                });
                     },
                     {"hexdigits", many_numbers}, 0, "", Kept::whole});
  }
  // Standard error closed: the file capwords opens must not take its
  // place, or the error line of a failed read would land in the file.
  {
    Start s{"capwords", ""};
    s.input_is_directory = true;
    s.stderr_closed = true;
    s.in_work_dir = [] {};
    Start normal = s;
    normal.stderr_closed = false;
    table.push_back({"capwords-stderr-closed-read-error", [s] { return run(s); }, normal, 1, "", Kept::whole, {}, 0,
                     true});
  }
  {
    Start s{"capwords", "some words\n"};
    s.stderr_closed = true;
    s.in_work_dir = [] {
      if (::symlink("/dev/full", "d:\\test.txt") != 0) die("symlink");
    };
    table.push_back({"capwords-stderr-closed-full-disk", [s] { return run(s); }, {"capwords", ""}, 1, "",
                     Kept::prefix, {}, 0, true});
  }
  table.push_back({"capwords-stderr-closed-file-not-on-2", descriptor_2_of_capwords, in_work_dir(Start("capwords")), 0,
                   "", Kept::prefix});
  // Non-blocking descriptors give the same bytes as blocking ones.
  table.push_back({"primesum-nonblocking-stdin-fed-late",
                   [] { return run_nonblocking("primesum", "4 10\n3 9\n", true, false); },
                   {"primesum", "4 10\n3 9\n"}, 0, "", Kept::whole});
  table.push_back({"hexdigits-nonblocking-stdin-fed-late",
                   [] { return run_nonblocking("hexdigits", "2\n26 -1\n", true, false); },
                   {"hexdigits", "2\n26 -1\n"}, 0, "", Kept::whole});
  table.push_back({"primesum-nonblocking-stdout-read-slowly",
                   [] { return run_nonblocking("primesum", "4 100000\n", false, true); },
                   {"primesum", "4 100000\n"}, 0, "", Kept::whole});
  // Past the first 8 MiB, the writer thread waits for the slow reader.
  table.push_back({"primesum-nonblocking-stdout-read-slowly-written-behind",
                   [] { return run_nonblocking("primesum", "4 1200000\n", false, true); },
                   {"primesum", "4 1200000\n"}, 0, "", Kept::whole});
  table.push_back({"capwords-nonblocking-stdin-fed-late",
                   [] {
                     // capwords writes its file in the working directory.
                     const std::string work = work_dir();
                     if (::chdir(work.c_str()) != 0) die("chdir");
                     Outcome o = run_nonblocking("capwords", "hello world\n", true, false);
                     o.file = read_file(work + "/d:\\test.txt");
                     remove_dir(work);
                     return o;
                   },
                   in_work_dir(Start("capwords", "hello world\n")), 0, "", Kept::whole, {}, 0, true});
  // Standard error a full non-blocking pipe: the error line still comes.
  table.push_back({"hexdigits-nonblocking-stderr-full", [] { return run_stderr_full({"hexdigits", "3\n26 x\n"}); },
                   {"hexdigits", "3\n26 x\n"}, 1,
                   "hexdigits: expected an integer from -2147483648 to 4294967295, got 'x' (line 2)", Kept::whole});
  return table;
}

// Whether `text` is `pattern`, where "{n}" in the pattern stands for one or
// more digits.
bool matches(std::string_view text, std::string_view pattern) {
  const auto mark = pattern.find("{n}");
  if (mark == std::string_view::npos) return text == pattern;
  if (text.substr(0, mark) != pattern.substr(0, mark)) return false;
  std::size_t digits = 0;
  while (mark + digits < text.size() && text[mark + digits] >= '0' && text[mark + digits] <= '9') ++digits;
  return digits > 0 && matches(text.substr(mark + digits), pattern.substr(mark + 3));
}

int check(const Row& row) {
  const Outcome normal = run(row.normal);
  const Outcome faulted = row.run();
  const std::string& expected = row.in_file ? normal.file : normal.out;
  const std::string& actual = row.in_file ? faulted.file : faulted.out;
  int failures = 0;
  const auto fail = [&](const std::string& what) {
    std::printf("FAILED %s: %s\n", row.name.c_str(), what.c_str());
    ++failures;
  };
  if (faulted.status != row.status) {
    fail("status " + std::to_string(faulted.status) + ", expected " + std::to_string(row.status));
  }
  std::string err = faulted.err;
  if (!err.empty() && err.back() == '\n') err.pop_back();
  const bool one_line = err.find('\n') == std::string::npos && (faulted.err.empty() || faulted.err.back() == '\n');
  if (!one_line || !matches(err, row.stderr_line)) {
    fail("stderr '" + faulted.err + "', expected one line matching '" + row.stderr_line + "'");
  }
  switch (row.kept) {
    case Kept::prefix:
      if (expected.compare(0, actual.size(), actual) != 0 || actual.size() > expected.size()) {
        fail("the output is not a prefix of the normal output");
      }
      break;
    case Kept::up_to: {
      const auto at = expected.find(row.marker);
      if (at == std::string::npos) {
        fail("the normal output has no marker");
      } else if (actual != expected.substr(0, at + row.marker.size())) {
        fail("output of " + std::to_string(actual.size()) + " bytes, expected the " +
             std::to_string(at + row.marker.size()) + " bytes up to the marker");
      }
      break;
    }
    case Kept::whole:
      if (actual != expected) {
        fail("output of " + std::to_string(actual.size()) + " bytes differs from the normal " +
             std::to_string(expected.size()));
      }
      break;
    case Kept::limit:
      if (expected.size() <= row.bytes) fail("the normal output is not larger than the limit");
      if (actual != expected.substr(0, row.bytes)) {
        fail("output of " + std::to_string(actual.size()) + " bytes, expected the first " +
             std::to_string(row.bytes));
      }
      break;
  }
  if (failures == 0) std::printf("ok %s\n", row.name.c_str());
  return failures == 0 ? 0 : 1;
}

// A run that runs out of memory at each of its allocations in turn: first
// the allocations are counted, then the run is made again once for each,
// that one failing. Each must end as the run without the fault does (its
// output, status and standard error, which may be an error line), or with
// status 1, its one out-of-memory line on standard error, and the output
// written before it an exact prefix of the whole. A locale the C library
// has no memory to load is the C locale: a run in Chinese may also end as
// it does there.
struct Sweep {
  std::string name;
  Start start;
  bool in_file = false;  // the output checked is capwords' file
  bool chinese = false;  // run in zh_CN.UTF-8, which has the catalogue
  int status = 0;        // how the run without the fault ends
  std::function<void(const std::string& dir)> prepare = {};  // readies each working directory
};

// The words of the lines a program ends with when memory runs out, in
// English and in the catalogue's Chinese; "{n}" stands for any number.
constexpr std::string_view kOutOfMemory[] = {
    "out of memory", "out of memory while reading student {n}", "out of memory while reading correction {n}",
    "out of memory while ordering the class"};
constexpr std::string_view kOutOfMemoryInChinese[] = {
    "\u5185\u5b58\u4e0d\u8db3", "\u8bfb\u53d6\u7b2c {n} \u4e2a\u5b66\u751f\u65f6\u5185\u5b58\u4e0d\u8db3",
    "\u8bfb\u53d6\u7b2c {n} \u6761\u4fee\u6539\u65f6\u5185\u5b58\u4e0d\u8db3",
    "\u4e3a\u5168\u73ed\u6392\u5e8f\u65f6\u5185\u5b58\u4e0d\u8db3"};

std::vector<Sweep> sweeps() {
  std::vector<Sweep> table;
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"primesum", "4 10\n3 9\n"},
      {"primesum2", "4 10\n3 9\n"},
      {"scoresheet", "2\nS1 Ann 90 80 70 61\nS2 Bob 70 70 70 70\n1\nS2 Math 90\n"},
      {"rootstep", ""},
      {"hexdigits", "2\n26 -1\n"},
      {"capwords", "hello world. end. next\n"},
  };
  for (const bool chinese : {false, true}) {
    const std::string locale = chinese ? "zh_CN.UTF-8" : "C";
    const auto add = [&](const std::string& name, Start start, bool in_file, int status = 0,
                         std::function<void(const std::string&)> prepare = {}) {
      start.environment = {{"LD_PRELOAD", allocations}, {"ALLOCATIONS_FILE", ".allocations"}, {"LC_ALL", locale}};
      if (chinese) start.environment.emplace_back("LOCPATH", locales);
      table.push_back({name + "-every-allocation-fails-" + locale, std::move(start), in_file, chinese, status,
                       std::move(prepare)});
    };
    for (const auto& [program, input] : inputs) {
      add(program, Start(program, input), program == "capwords");
    }
    // Runs that end with an error line, which quotes the input or the
    // system's error text.
    add("hexdigits-bad-input", Start("hexdigits", "3\n26 x\n"), false, 1);
    add("capwords-cannot-open", Start("capwords", "words\n"), false, 1, [](const std::string& dir) {
      if (::mkdir((dir + "/d:\\test.txt").c_str(), 0755) != 0) die("mkdir");
    });
    // --help and --version, through the same start, by both kinds of main.
    for (const std::string program : {"primesum2", "capwords"}) {
      for (const std::string argument : {"--help", "--version"}) {
        Start start(program);
        start.arguments = {argument};
        add(program + argument, start, false);
      }
    }
  }
  return table;
}

// Whether `line` (without its end) is "PROGRAM: " and one of `words`.
template <std::size_t N>
bool out_of_memory_line(std::string_view line, const std::string& program, const std::string_view (&words)[N]) {
  if (!line.starts_with(program + ": ")) return false;
  line.remove_prefix(program.size() + 2);
  return std::any_of(std::begin(words), std::end(words), [line](std::string_view w) { return matches(line, w); });
}

// `text` on one line: its line ends as "\n".
std::string one_line(const std::string& text) {
  std::string line;
  for (const char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
  return line;
}

int check(const Sweep& sweep) {
  int failures = 0;
  const auto fail = [&](const std::string& what) {
    if (++failures <= 10) std::printf("FAILED %s: %s\n", sweep.name.c_str(), what.c_str());
  };
  // A working directory for each run made, readied for the sweep.
  const auto ready_dir = [&sweep] {
    const std::string dir = work_dir();
    if (sweep.prepare) sweep.prepare(dir);
    return dir;
  };
  const auto run_once = [&](const Start& start) {
    const std::string dir = ready_dir();
    Outcome outcome = run_in(dir, start);
    remove_dir(dir);
    return outcome;
  };
  const Outcome normal = run_once(sweep.start);
  const std::size_t count = std::strtoull(normal.allocations.c_str(), nullptr, 10);
  if (normal.status != sweep.status || (normal.status == 0) != normal.err.empty() || count == 0) {
    fail("the run without the fault: status " + std::to_string(normal.status) + ", stderr '" + normal.err +
         "', " + std::to_string(count) + " allocations");
    return 1;
  }
  // The runs, on every processor there is, each in a directory of its own
  // (a program runs in its working directory: the driver's stays as it is).
  std::vector<Outcome> outcomes(count);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    const std::string dir = ready_dir();
    for (std::size_t i; (i = next++) < count;) {
      Start start = sweep.start;
      start.environment.emplace_back("FAIL_ALLOCATION", std::to_string(i + 1));
      outcomes[i] = run_in(dir, start);
    }
    const std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) die("cannot remove " + dir);
  };
  std::vector<std::thread> workers(std::max(1u, std::thread::hardware_concurrency()));
  for (std::thread& worker : workers) worker = std::thread(work);
  for (std::thread& worker : workers) worker.join();

  Start in_c = sweep.start;
  if (sweep.chinese) in_c.environment.emplace_back("LC_ALL", "C");
  const Outcome plain = sweep.chinese ? run_once(in_c) : normal;
  const std::string& expected = sweep.in_file ? normal.file : normal.out;
  const std::string& expected_in_c = sweep.in_file ? plain.file : plain.out;
  const auto prefix = [](const std::string& part, const std::string& whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
  };
  std::size_t ended = 0;    // the runs that ended with the out-of-memory line
  bool in_chinese = false;  // once the line is Chinese, the catalogue is there
  for (std::size_t i = 0; i < count; ++i) {
    const Outcome& o = outcomes[i];
    const std::string& actual = sweep.in_file ? o.file : o.out;
    const std::string at = "allocation " + std::to_string(i + 1) + " of " + std::to_string(count) + ": ";
    if ((o.status == normal.status && o.err == normal.err && actual == expected) ||
        (o.status == plain.status && o.err == plain.err && actual == expected_in_c)) {
      continue;  // as without the fault
    }
    if (o.status == 0) {
      fail(at + "status 0, but the output differs or stderr is '" + one_line(o.err) + "'");
      continue;
    }
    const std::string line = o.err.empty() ? "" : o.err.substr(0, o.err.size() - 1);
    const bool english = out_of_memory_line(line, sweep.start.program, kOutOfMemory);
    const bool chinese = sweep.chinese && out_of_memory_line(line, sweep.start.program, kOutOfMemoryInChinese);
    if (o.status != 1 || o.err.empty() || o.err.back() != '\n' || line.find('\n') != std::string::npos ||
        !(english || chinese)) {
      fail(at + "status " + std::to_string(o.status) + ", stderr '" + one_line(o.err) + "'");
    } else if (english && in_chinese) {
      fail(at + "the line is English after the catalogue was there: '" + line + "'");
    } else if (!prefix(actual, expected) && !prefix(actual, expected_in_c)) {
      fail(at + "the output is not a prefix of the normal output");
    }
    in_chinese = in_chinese || chinese;
    ++ended;
  }
  // A library that failed nothing would pass every run.
  if (ended == 0) fail("no run ran out of memory");
  if (failures == 0) {
    std::printf("ok %s: %zu allocations, %zu runs ended with the out-of-memory line\n", sweep.name.c_str(), count,
                ended);
  }
  return failures == 0 ? 0 : 1;
}


// The I/O sweep: every counted I/O call of a run (the --io LIBRARY counts
// the program's read, pread, write, open, close, fstat, lseek and mmap)
// made to go wrong in turn, in each of four ways: failing with a realistic
// errno, moving one byte, moving half, or interrupted (EINTR); and every
// lseek in turn saying the file cannot seek (ESPIPE). Standard
// input is a file with bytes past what the program uses; standard output a
// file, a pipe or /dev/full (capwords': its own file, or /dev/full); one or
// two processors; the C locale or Chinese. A run that moves less or is
// interrupted must end as the run without the fault does, to the byte, in
// the same language. A run whose call fails must end so too, or with status
// 1, one line "PROGRAM: ..." on standard error (none when that line's own
// write was the call that failed) and its output an exact prefix of the
// fault-free run's; a failed write or close of the output (standard output,
// capwords' file) must end so, and a run that ends well closes its output,
// the last call of its own, which the sweep must reach. A run that ends with status 0 leaves standard input
// where the fault-free run does, just past the last byte used; one that
// fails leaves it no further, unless the seek that leaves it failed. A
// standard input whose first seek, the check whether it can, says it
// cannot is read as a stream: that run must end as the fault-free one,
// standard input left no earlier and read on the program's thread alone
// (a later seek saying so fails, as any failed call may). Small
// inputs have every call tried, in the C locale and in Chinese; the large
// ones (past 1 MiB read and 8 MiB written, where the reader and writer
// threads and the shared reading start), in the C locale, a spread of them
// (calls_tried), to keep the sweep to CI's time.
enum class Into { file, pipe, full };

struct IoSweep {
  std::string name;
  std::string program;
  const std::string* input;
  bool large;
  bool chinese;
  int processors;
  Into into;
};

struct IoOutcome {
  int status = -1;
  std::string out;   // standard output, or capwords' file
  std::string err;
  long long offset = -1;  // where standard input was left
  std::uint64_t calls = 0;
  std::string failed;     // the call that went wrong and its descriptor ("write 1"), or "none"
  bool on_output = false; // that descriptor was the output's (standard output, capwords' file)
  std::uint64_t input_reads_elsewhere = 0;  // reads of standard input off the program's first thread
};

std::string io_library;  // the library that counts I/O calls and makes one go wrong
std::vector<std::size_t> processors_here;  // the processors this driver may run on

const char* const kHow[] = {"error", "one", "half", "interrupt", "cannot-seek"};

// Runs one program of `sweep` in `dir` (which holds its input as ".in"),
// call `fail` (0: none) going wrong `how`.
IoOutcome run_io(const std::string& dir, const IoSweep& sweep, const char* how, std::uint64_t fail, bool in_c) {
  const bool capwords = sweep.program == "capwords";
  const std::string file = dir + "/d:\\test.txt";
  const std::string calls = dir + "/.calls";
  ::unlink(file.c_str());
  ::unlink(calls.c_str());
  if (capwords && sweep.into == Into::full && ::symlink("/dev/full", file.c_str()) != 0) die("symlink");
  const int in = ::open((dir + "/.in").c_str(), O_RDONLY | O_CLOEXEC);
  int out = -1;
  int out_pipe[2] = {-1, -1};
  if (!capwords && sweep.into == Into::pipe) {
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) die("pipe");
    out = out_pipe[1];
  } else if (!capwords && sweep.into == Into::full) {
    out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  } else {
    out = ::open((dir + "/.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  int err_pipe[2];
  if (in < 0 || out < 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) die("the descriptors of a run");
  // The environment, made before the fork: the child only execs.
  std::vector<std::string> settings = {"LD_PRELOAD=" + io_library, std::string("FAIL_IO_AS=") + how,
                                       "FAIL_IO=" + std::to_string(fail), "IO_CALLS_FILE=.calls"};
  if (capwords) settings.emplace_back("IO_OUTPUT_FILE=d:\\test.txt");
  if (sweep.chinese && !in_c) {
    settings.push_back("LC_ALL=zh_CN.UTF-8");
    settings.push_back("LOCPATH=" + locales);
  } else {
    settings.push_back("LC_ALL=C");
  }
  std::vector<char*> environment;
  for (std::string& setting : settings) environment.push_back(setting.data());
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "LC_ALL=", 7) != 0 && std::strncmp(*variable, "LD_PRELOAD=", 11) != 0) {
      environment.push_back(*variable);
    }
  }
  environment.push_back(nullptr);
  const std::string program = bin_dir + "/" + sweep.program;
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  cpu_set_t set;
  CPU_ZERO(&set);
  for (std::size_t i = 0; i < static_cast<std::size_t>(sweep.processors) && i < processors_here.size(); ++i) {
    CPU_SET(processors_here[i], &set);
  }
  const pid_t pid = ::fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err_pipe[1], 2) < 0) _exit(125);
    (void)::sched_setaffinity(0, sizeof set, &set);
    std::signal(SIGPIPE, SIG_DFL);
    ::alarm(120);  // a run that hangs ends as killed, and fails
    ::execve(program.c_str(), argv, environment.data());
    _exit(126);
  }
  ::close(out);
  ::close(err_pipe[1]);
  IoOutcome outcome;
  char buffer[65536];
  if (out_pipe[0] >= 0) {
    for (ssize_t n; (n = ::read(out_pipe[0], buffer, sizeof buffer)) > 0;) {
      outcome.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out_pipe[0]);
  }
  for (ssize_t n; (n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;) {
    outcome.err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(err_pipe[0]);
  outcome.status = wait_status(pid);
  outcome.offset = static_cast<long long>(::lseek(in, 0, SEEK_CUR));
  ::close(in);
  if (capwords) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) outcome.out = read_file(file);
  } else if (sweep.into == Into::file) {
    outcome.out = read_file(dir + "/.out");
  }
  const std::string counted = read_file(calls);
  outcome.calls = std::strtoull(counted.c_str(), nullptr, 10);
  const std::size_t line = counted.find('\n');
  const std::size_t failed_end = line == std::string::npos ? std::string::npos : counted.find('\n', line + 1);
  outcome.failed = line == std::string::npos ? "" : counted.substr(line + 1, failed_end - line - 1);
  if (failed_end != std::string::npos) {
    outcome.input_reads_elsewhere = std::strtoull(counted.c_str() + failed_end + 1, nullptr, 10);
  }
  constexpr std::string_view kOutput = " output";
  if (outcome.failed.ends_with(kOutput)) {
    outcome.failed.resize(outcome.failed.size() - kOutput.size());
    outcome.on_output = true;
  }
  return outcome;
}

// The inputs: small ones, with bytes after what the program uses, and
// large ones past the sizes that start the helper threads.
const std::string& io_input(const std::string& program, bool large) {
  static const std::vector<std::pair<std::string, std::string>> small = {
      {"primesum", "4 10\n3 9\n0 0\nleft for the next reader\n"},
      {"primesum2", "4 10\n3 9\n0 0\nleft for the next reader\n"},
      {"scoresheet", "2\nS1 Ann 90 80 70 61\nS2 Bob 70 70 70 70\n1\nS2 Math 90\nleft for the next reader\n"},
      {"rootstep", "left for the next reader\n"},
      {"hexdigits", "2\n26 -1\nleft for the next reader\n"},
      {"capwords", "hello world. end. next\n"},
  };
  static const std::vector<std::pair<std::string, std::string>> big = [] {
    std::vector<std::pair<std::string, std::string>> inputs;
    // About 9.5 MB of lines.
    inputs.emplace_back("primesum", "4 1000000\n0 0\nleft for the next reader\n");
    // About 1.2 MB read, four tables of 40,000 rows written.
    inputs.emplace_back("scoresheet", class_of(40000, 300) + "left for the next reader\n");
    // About 4.6 MB read, 9.6 MB written.
    std::string numbers = "600000\n";
    for (long long i = 0; i < 600000; ++i) {
      numbers += std::to_string(i * 7919 % 1000003 - 500000) + (i % 10 == 9 ? "\n" : " ");
    }
    inputs.emplace_back("hexdigits", numbers + "left for the next reader\n");
    // 9 MB of words, into its file.
    std::string words;
    while (words.size() < 9 * kMiB) words += "the quick brown fox. jumps over\tthe lazy dog\n";
    inputs.emplace_back("capwords", words);
    return inputs;
  }();
  for (const auto& [name, input] : large ? big : small) {
    if (name == program) return input;
  }
  die("no input for " + program);
}

std::vector<IoSweep> io_sweeps() {
  std::vector<IoSweep> table;
  for (const bool large : {false, true}) {
    for (const std::string program : {"primesum", "primesum2", "scoresheet", "rootstep", "hexdigits", "capwords"}) {
      if (large && (program == "primesum2" || program == "rootstep")) continue;  // the same program; no input
      for (const Into into : {Into::file, Into::pipe, Into::full}) {
        if (program == "capwords" && into == Into::pipe) continue;  // its file is a file
        for (const int processors : {1, 2}) {
          // On one processor no thread writes: a large output goes into a
          // pipe as into a file.
          if (large && processors == 1 && into == Into::pipe) continue;
          for (const bool chinese : {false, true}) {
            if (large && chinese) continue;  // the messages are the small runs' to test
            const char* const where = into == Into::file ? "file" : into == Into::pipe ? "pipe" : "full";
            table.push_back({"io-" + program + (large ? "-large" : "-small") + "-into-" + where + "-" +
                                 std::to_string(processors) + "cpu-" + (chinese ? "zh_CN" : "C"),
                             program, &io_input(program, large), large, chinese, processors, into});
          }
        }
      }
    }
  }
  return table;
}

// The calls of `count` a sweep tries: all of a small run's; of a large
// one's, for CI's time, up to `most`: the first and last quarter of them
// and the rest spread between (a failed call: 40; a transfer made shorter
// or interrupted, which must change nothing: 12).
std::vector<std::uint64_t> calls_tried(std::uint64_t count, bool large, std::uint64_t most) {
  std::vector<std::uint64_t> tried;
  if (!large || count <= most) {
    for (std::uint64_t i = 1; i <= count; ++i) tried.push_back(i);
    return tried;
  }
  const std::uint64_t ends = most / 4;
  const std::uint64_t between = most - 2 * ends;
  for (std::uint64_t i = 1; i <= ends; ++i) tried.push_back(i);
  for (std::uint64_t k = 1; k <= between; ++k) tried.push_back(ends + (count - 2 * ends) * k / (between + 1));
  for (std::uint64_t i = count - ends + 1; i <= count; ++i) tried.push_back(i);
  std::sort(tried.begin(), tried.end());
  tried.erase(std::unique(tried.begin(), tried.end()), tried.end());
  return tried;
}

// Tallies of a program's runs, for the closing lines.
struct IoTally {
  std::uint64_t runs = 0;
  std::uint64_t as_without = 0;  // ended as the fault-free run
  std::uint64_t one_line = 0;    // ended with their one line, status 1
};

int check_io(const IoSweep& sweep, IoTally& tally) {
  int failures = 0;
  const auto fail = [&](const std::string& what) {
    if (++failures <= 10) std::printf("FAILED %s: %s\n", sweep.name.c_str(), what.c_str());
  };
  const auto make_dir = [&] {
    const std::string dir = work_dir();
    write_file(dir + "/.in", *sweep.input);
    return dir;
  };
  const std::string first_dir = make_dir();
  std::string counts;
  for (const char* how : kHow) {
    const IoOutcome normal = run_io(first_dir, sweep, how, 0, false);
    const IoOutcome plain = sweep.chinese ? run_io(first_dir, sweep, how, 0, true) : normal;
    if (normal.calls == 0 || normal.failed != "none" || (normal.status == 0) != normal.err.empty()) {
      fail(std::string(how) + ": the run without the fault: status " + std::to_string(normal.status) + ", stderr '" +
           one_line(normal.err) + "', " + std::to_string(normal.calls) + " calls");
      continue;
    }
    const bool cannot_seek = std::strcmp(how, "cannot-seek") == 0;
    const bool may_fail = std::strcmp(how, "error") == 0 || cannot_seek;
    const std::vector<std::uint64_t> tried = calls_tried(normal.calls, sweep.large, may_fail ? 40 : 12);
    std::vector<IoOutcome> outcomes(tried.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&](const std::string& dir) {
      for (std::size_t i; (i = next++) < tried.size();) outcomes[i] = run_io(dir, sweep, how, tried[i], false);
    };
    std::vector<std::thread> workers;
    std::vector<std::string> dirs;
    const unsigned helpers = std::max(1u, std::thread::hardware_concurrency()) - 1;
    for (unsigned i = 0; i < helpers; ++i) dirs.push_back(make_dir());
    for (const std::string& dir : dirs) workers.emplace_back(work, dir);
    work(first_dir);
    for (std::thread& worker : workers) worker.join();
    for (const std::string& dir : dirs) remove_dir(dir);
    std::uint64_t ended = 0;
    bool output_closed = false;  // a run had the close of the output fail
    for (std::size_t i = 0; i < tried.size(); ++i) {
      const IoOutcome& o = outcomes[i];
      output_closed = output_closed || (o.on_output && o.failed.starts_with("close "));
      const std::string at = std::string(how) + " at call " + std::to_string(tried[i]) + " of " +
                             std::to_string(normal.calls) + " (" + o.failed + "): ";
      ++tally.runs;
      const auto same = [&o](const IoOutcome& without) {
        return o.status == without.status && o.err == without.err && o.out == without.out;
      };
      // The first seek is the check whether standard input can seek: told
      // it cannot, the run reads it as a stream, to the same end.
      const bool as_stream = cannot_seek && tried[i] == 1;
      if (as_stream && o.failed != "lseek 0") {
        fail(at + "the first seek is not the check whether standard input can seek");
      }
      // A stream may wait for its next bytes: no thread reads it ahead,
      // whose read would hold the output back and the run's end.
      if (as_stream && o.input_reads_elsewhere != 0) {
        fail(at + std::to_string(o.input_reads_elsewhere) +
             " reads of standard input on another thread, where it is read as a stream");
      }
      // Moved less or interrupted: no difference at all, the language too.
      // Failed: a catalogue that could not be read leaves the messages English.
      // Standard input: where the run without the fault leaves it, when it
      // ended well; after a failure, no further than that (the program
      // used no more), but where the seek that leaves it was the call that
      // failed, or the failure's line gave way to one of a failed write.
      const bool seek_failed = o.failed == "lseek 0";
      if (as_stream ? o.offset < normal.offset
                    : o.status == 0 ? o.offset != normal.offset : o.offset > normal.offset && !seek_failed) {
        fail(at + "status " + std::to_string(o.status) + ", standard input left at " + std::to_string(o.offset) +
             ", where without the fault at " + std::to_string(normal.offset));
      }
      // A write or close of the output that failed is a failed write: said,
      // never passed over.
      const bool output_failed = std::strcmp(how, "error") == 0 && o.on_output &&
                                 (o.failed.starts_with("write ") || o.failed.starts_with("close "));
      if (!output_failed && (same(normal) || (may_fail && same(plain)))) {
        ++tally.as_without;
        continue;
      }
      if (!may_fail || as_stream) {
        fail(at + "status " + std::to_string(o.status) + ", stderr '" + one_line(o.err) + "', " +
             std::to_string(o.out.size()) + " bytes of output, where without the fault: status " +
             std::to_string(normal.status) + ", stderr '" + one_line(normal.err) + "', " +
             std::to_string(normal.out.size()) + " bytes");
        continue;
      }
      const bool line_lost = o.failed == "write 2" && o.err.empty();
      const std::string line = o.err.empty() ? "" : o.err.substr(0, o.err.size() - 1);
      const bool one_good_line = !o.err.empty() && o.err.back() == '\n' && line.find('\n') == std::string::npos &&
                                 line.starts_with(sweep.program + ": ") && line.size() > sweep.program.size() + 2;
      if (o.status != 1 || !(one_good_line || line_lost)) {
        fail(at + "status " + std::to_string(o.status) + ", stderr '" + one_line(o.err) + "'");
      } else if (!(o.out.size() <= normal.out.size() && normal.out.compare(0, o.out.size(), o.out) == 0) &&
                 !(o.out.size() <= plain.out.size() && plain.out.compare(0, o.out.size(), o.out) == 0)) {
        fail(at + "the output is not a prefix of the output without the fault");
      }
      ++tally.one_line;
      ++ended;
    }
    // The output is closed once written, standard output as capwords' file,
    // so that a write a file system fails only at close is said.
    if (std::strcmp(how, "error") == 0 && normal.status == 0 && !output_closed) {
      fail("error: no call tried was the close of the output");
    }
    counts += std::string(counts.empty() ? "" : ", ") + how + " " + std::to_string(tried.size()) + "/" +
              std::to_string(normal.calls) + (may_fail ? " (" + std::to_string(ended) + " ended with a line)" : "");
  }
  remove_dir(first_dir);
  if (failures == 0) std::printf("ok %s: calls tried of counted: %s\n", sweep.name.c_str(), counts.c_str());
  return failures == 0 ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: fault_driver BIN_DIR [--no-address-limit] [--preload LIBRARY] [--allocations LIBRARY] "
                 "[--locales DIR] [ROW...]\n"
                 "       fault_driver BIN_DIR --io LIBRARY [--locales DIR] [SWEEP...]\n");
    return 2;
  }
  char* const absolute = ::realpath(argv[1], nullptr);
  if (absolute == nullptr) die(argv[1]);
  bin_dir = absolute;
  std::free(absolute);
  // A program that ends early must not take the driver with it; the
  // programs themselves start with SIGPIPE as usual.
  std::signal(SIGPIPE, SIG_IGN);
  // The lines expected are the English ones: the programs speak the
  // language of the locale they are started in, whatever the caller's.
  if (::setenv("LC_ALL", "C", 1) != 0) die("setenv");
  for (const char* name : {"LANGUAGE", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  bool address_limits = true;
  std::vector<std::string> chosen;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-address-limit") == 0) {
      address_limits = false;
    } else if (std::strcmp(argv[i], "--allocations") == 0 && i + 1 < argc) {
      char* const library = ::realpath(argv[++i], nullptr);
      if (library == nullptr) die(argv[i]);
      allocations = library;
      std::free(library);
    } else if (std::strcmp(argv[i], "--locales") == 0 && i + 1 < argc) {
      // The programs run in directories of their own: the path is made whole.
      char* const directory = ::realpath(argv[++i], nullptr);
      if (directory != nullptr) locales = directory;
      std::free(directory);
    } else if (std::strcmp(argv[i], "--io") == 0 && i + 1 < argc) {
      char* const library = ::realpath(argv[++i], nullptr);
      if (library == nullptr) die(argv[i]);
      io_library = library;
      std::free(library);
    } else if (std::strcmp(argv[i], "--preload") == 0 && i + 1 < argc) {
      char* const library = ::realpath(argv[++i], nullptr);
      if (library == nullptr) die(argv[i]);
      preload = library;
      std::free(library);
    } else {
      chosen.emplace_back(argv[i]);
    }
  }
  int failed = 0;
  int ran = 0;
  if (!io_library.empty()) {
    // The I/O sweep alone: the rows and the allocation sweeps are another run's.
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) die("sched_getaffinity");
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) processors_here.push_back(cpu);
    }
    if (processors_here.size() < 2) std::printf("note: one processor here: the two-processor runs have one\n");
    std::vector<std::pair<std::string, IoTally>> tallies;
    for (const IoSweep& sweep : io_sweeps()) {
      const auto chosen_here = [&sweep](const std::string& name) { return sweep.name.starts_with(name); };
      if (!chosen.empty() && std::none_of(chosen.begin(), chosen.end(), chosen_here)) continue;
      if (sweep.chinese && (locales.empty() || ::access((locales + "/zh_CN.UTF-8/LC_CTYPE").c_str(), R_OK) != 0)) {
        std::printf("skipped %s: no zh_CN.UTF-8 locale given (tests/golden/locales.sh makes it)\n",
                    sweep.name.c_str());
        continue;
      }
      auto tally = std::find_if(tallies.begin(), tallies.end(), [&](const auto& t) { return t.first == sweep.program; });
      if (tally == tallies.end()) tally = tallies.insert(tallies.end(), {sweep.program, {}});
      failed += check_io(sweep, tally->second);
      ++ran;
    }
    for (const auto& [program, tally] : tallies) {
      std::printf("%s: %llu runs, %llu ended as without the fault, %llu with their one line\n", program.c_str(),
                  static_cast<unsigned long long>(tally.runs), static_cast<unsigned long long>(tally.as_without),
                  static_cast<unsigned long long>(tally.one_line));
    }
    std::printf("%d passed, %d failed\n", ran - failed, failed);
    return failed == 0 && ran > 0 ? 0 : 1;
  }
  for (const Row& row : rows()) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), row.name) == chosen.end()) continue;
    if (!address_limits && row.name.find("-memory-") != std::string::npos) {
      std::printf("skipped %s: no address-space limit in this build\n", row.name.c_str());
      continue;
    }
    if (preload.empty() && row.name.find("-on-helper-threads") != std::string::npos) {
      std::printf("skipped %s: no --preload library given\n", row.name.c_str());
      continue;
    }
    failed += check(row);
    ++ran;
  }
  for (const Sweep& sweep : sweeps()) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), sweep.name) == chosen.end()) continue;
    if (allocations.empty()) {
      std::printf("skipped %s: no --allocations library given\n", sweep.name.c_str());
      continue;
    }
    if (sweep.chinese && (locales.empty() || ::access((locales + "/zh_CN.UTF-8/LC_CTYPE").c_str(), R_OK) != 0)) {
      std::printf("skipped %s: no zh_CN.UTF-8 locale given (tests/golden/locales.sh makes it)\n", sweep.name.c_str());
      continue;
    }
    failed += check(sweep);
    ++ran;
  }
  std::printf("%d passed, %d failed\n", ran - failed, failed);
  return failed == 0 && ran > 0 ? 0 : 1;
}
