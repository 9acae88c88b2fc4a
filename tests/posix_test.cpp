// The POSIX file-descriptor sink against a device that misbehaves.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "console/failure.hpp"
#include "console/posix.hpp"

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
    EXPECT_STREQ(error.what(), "write error: the output takes no bytes");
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
  for (const Case& c : {Case{EPIPE, true, "write error: Broken pipe"},
                        Case{ENOSPC, false, "write error: No space left on device"},
                        Case{EFBIG, false, "write error: File too large"}}) {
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

}  // namespace
