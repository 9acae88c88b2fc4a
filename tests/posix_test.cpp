// The POSIX file-descriptor sink against a device that misbehaves, and
// the programs run many times in one process.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "capwords/capwords.hpp"
#include "console/failure.hpp"
#include "console/posix/posix.hpp"
#include "console/program.hpp"
#include "hexdigits/hexdigits.hpp"
#include "primesum/primesum.hpp"
#include "rootstep/rootstep.hpp"
#include "scoresheet/scoresheet.hpp"
#include "threaded_io.hpp"

namespace {

// A device played by a script: each call takes the next answer; a positive
// answer takes at most that many bytes, 0 takes none, a negative one fails
// with that errno.
std::vector<int> answers;
std::size_t next_answer = 0;
std::string taken;
int calls = 0;

ssize_t scripted_write(int, const void* data, std::size_t size) {
  ++calls;
  const int answer = next_answer < answers.size() ? answers[next_answer++] : 0;
  if (answer < 0) {
    errno = -answer;
    return -1;
  }
  const std::size_t n = std::min(size, static_cast<std::size_t>(answer));
  taken.append(static_cast<const char*>(data), n);
  return static_cast<ssize_t>(n);
}

void play(std::vector<int> script) {
  answers = std::move(script);
  next_answer = 0;
  taken.clear();
  calls = 0;
}

TEST(FdSink, ContinuesShortWritesAndRetriesInterruptions) {
  play({3, -EINTR, 0, 2, 1000});
  console::posix::FdSink sink(1, false, console::PromptForm::gbk, scripted_write);
  sink.write("hello world", 11);
  EXPECT_EQ(taken, "hello world");
  EXPECT_EQ(calls, 5);
}

TEST(FdSink, AWriteThatKeepsTakingNothingFailsInsteadOfSpinning) {
  play({4});  // then nothing, for ever
  console::posix::FdSink sink(1, false, console::PromptForm::gbk, scripted_write);
  try {
    sink.write("0123456789", 10);
    FAIL() << "a device that takes no bytes went unnoticed";
  } catch (const console::WriteError& error) {
    EXPECT_STREQ(error.what(), "the output takes no bytes");
    EXPECT_FALSE(error.reader_gone());
  }
  EXPECT_EQ(taken, "0123");
  EXPECT_EQ(calls, 1 + console::posix::FdSink::kMaxIdleWrites);
}

TEST(FdSink, ABrokenPipeIsAReaderGoneAndOtherErrorsSayWhy) {
  struct Case {
    int error;
    bool reader_gone;
    std::string message;
  };
  for (const Case& c : {Case{EPIPE, true, "Broken pipe"},
                        Case{ENOSPC, false, "No space left on device"},
                        Case{EFBIG, false, "File too large"}}) {
    play({-c.error});
    console::posix::FdSink sink(1, false, console::PromptForm::gbk, scripted_write);
    try {
      sink.write("x", 1);
      FAIL() << c.message;
    } catch (const console::WriteError& error) {
      EXPECT_EQ(error.reader_gone(), c.reader_gone) << c.message;
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// The lines of /proc/self/maps: the process's mappings.
std::size_t mapping_count() {
  std::ifstream maps("/proc/self/maps");
  std::size_t count = 0;
  for (std::string line; std::getline(maps, line);) ++count;
  return count;
}

// Bytes the heap has handed out and not had back.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

// Under a sanitizer the allocator is the sanitizer's: it maps more memory as
// its quarantine of freed blocks fills, and the C library's heap is unused.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(InProcess, AThousandRunsOfEachProgramLeaveNoMappingOrMemoryBehind) {
  // Tests, benchmarks and fuzzers run the programs over and over in one
  // process: a run that kept a mapping, a block or a thread would add up.
  // Small input blocks start the reader even on these small inputs, and
  // the sink starts the writer at its first block; an output block holds
  // no less than a program reserves at once (4096 bytes, hexdigits' batch).
  struct Case {
    const char* what;
    console::Program program;
    std::string input;
    int status;
  };
  const std::string class_of_two = "2\nS1 Ann 90 80 70 61\nS2 Bob 70 70 70 70\n1\nS2 Math 90\n";
  const std::vector<Case> cases = {
      {"primesum", primesum::run, "4 100\n3 9\n-3 12\n0 0\n", 0},
      {"primesum, bad input", primesum::run, "4 10\n8 ten\n", 1},
      {"scoresheet", scoresheet::run, class_of_two, 0},
      {"scoresheet, bad input", scoresheet::run, "2\nS1 Ann 90 80 x 61\n", 1},
      {"scoresheet, cut short", scoresheet::run, "3\nS1 Ann 90 80 70 61\n", 1},
      {"hexdigits", hexdigits::run, "3\n1 -1 26\n", 0},
      {"hexdigits, bad input", hexdigits::run, "2\n0x1F 3\n", 1},
      {"capwords", capwords::run, "hello world. end\nnext 123abc\n", 0},
      {"rootstep", rootstep::run, "", 0},
  };
  const auto run_all = [&cases](int rounds) {
    for (int round = 0; round < rounds; ++round) {
      for (const Case& c : cases) {
        testing_support::AheadSource source(c.input, SIZE_MAX);
        testing_support::BehindSink sink;
        ASSERT_EQ(console::run(c.what, source, sink, c.program, {.input = 16, .output = 4096}), c.status) << c.what;
      }
    }
  };
  testing::internal::CaptureStderr();  // the bad inputs' lines
  run_all(50);  // the allocator's and the thread library's caches settle
  const std::size_t mappings = mapping_count();
  const std::size_t heap = heap_in_use();
  run_all(1000);
  const std::size_t mappings_after = mapping_count();
  const std::size_t heap_after = heap_in_use();
  (void)testing::internal::GetCapturedStderr();
  // A mapping kept per run would add a thousand; under a sanitizer its
  // allocator's own growth is allowed for.
  EXPECT_LE(mappings_after, mappings + (kSanitized ? 64 : 2)) << "mappings before: " << mappings;
  EXPECT_LE(heap_after, heap + 4096) << "heap in use before: " << heap;
}

}  // namespace
