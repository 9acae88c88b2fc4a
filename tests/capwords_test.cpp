#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "capwords/capwords.hpp"
#include "run_in_memory.hpp"
#include "threaded_io.hpp"

namespace {

// The table of the machine, written out once more as plainly as possible.
std::string model(const std::string& input) {
  std::string out;
  bool in_word = false;
  for (const char c : input) {
    const auto u = static_cast<unsigned char>(c);
    if (in_word) {
      out += c;
      if (u == ' ') in_word = false;
    } else if (u >= 'a' && u <= 'z') {
      out += static_cast<char>(u - 32);
      in_word = true;
    } else if (u >= 'A' && u <= 'Z') {
      out += c;
      in_word = true;
    } else if (u == ' ' || u == '.') {
      out += c;
    }
  }
  return out;
}

// Every way this processor can run the machine.
std::vector<capwords::Path> paths() {
  std::vector<capwords::Path> available;
  for (const auto path : {capwords::Path::bytewise, capwords::Path::sse2, capwords::Path::avx2,
                          capwords::Path::avx512}) {
    if (capwords::path_available(path)) available.push_back(path);
  }
  return available;
}

std::string transformed(const std::string& input, std::size_t block, capwords::Path path = capwords::best_path(),
                        bool bytewise = false) {
  capwords::Capitalizer machine(path);
  std::string out;
  for (std::size_t at = 0; at < input.size(); at += block) {
    std::string piece = input.substr(at, block);
    const std::size_t kept = bytewise ? machine.transform_bytewise(piece.data(), piece.size())
                                      : machine.transform(piece.data(), piece.size());
    out.append(piece, 0, kept);
  }
  return out;
}

TEST(Capitalizer, ExamplesOfTheTable) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"hello world", "Hello World"},
      {"hello.world", "Hello.world"},
      {"end. next", "End. Next"},
      {"a  b   c", "A  B   C"},
      {"  lead", "  Lead"},
      {"hello\nworld", "Hello\nworld"},
      {"hello \nworld", "Hello World"},
      {"abc 123 def", "Abc  Def"},
      {"123abc", "Abc"},
      {"a1b2", "A1b2"},
      {"mIxEd", "MIxEd"},
      {"ABC def", "ABC Def"},
      {"\n\t\r\x01start", "Start"},
      {". .a", ". .A"},
      {"x\xff y \xffz", "X\xff Y Z"},
      {"\xd5\xc5" "a", "A"},
      {std::string("in\0side a\0", 10), std::string("In\0side A\0", 10)},
      {"word", "Word"},
      {"trailing ", "Trailing "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model(c.input), c.expected) << c.input;
    for (const auto path : paths()) {
      for (const std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{4096}}) {
        EXPECT_EQ(transformed(c.input, block, path), c.expected)
            << c.input << " in blocks of " << block << " on path " << static_cast<int>(path);
      }
    }
  }
}

TEST(Capitalizer, EveryByteInBothStatesOnEveryPath) {
  for (const auto path : paths()) {
    for (int byte = 0; byte < 256; ++byte) {
      for (const std::string prefix : {"", "w", "w ", "3"}) {
        // Each byte after each prefix, alone and inside a full chunk at every
        // position, so the vector paths see it too.
        const std::string input = prefix + std::string(1, static_cast<char>(byte)) + "x y";
        ASSERT_EQ(transformed(input, 4096, path), model(input)) << byte << " after '" << prefix << "'";
        for (std::size_t at = 0; at < 64; at += 7) {
          std::string chunk = std::string(at, ' ') + prefix + static_cast<char>(byte);
          chunk += std::string(130 - chunk.size(), 'q');
          ASSERT_EQ(transformed(chunk, 4096, path), model(chunk))
              << byte << " at " << at << " on path " << static_cast<int>(path);
        }
      }
    }
  }
}

TEST(Capitalizer, VectorClassesMatchTheByteTable) {
  std::mt19937 rng(1);
  for (int round = 0; round < 20000; ++round) {
    char chunk[64];
    for (char& c : chunk) c = static_cast<char>(rng() & 0xff);
    const auto fast = capwords::classify(chunk);
    const auto plain = capwords::classify_bytewise(chunk);
    ASSERT_EQ(fast.letter, plain.letter);
    ASSERT_EQ(fast.lower, plain.lower);
    ASSERT_EQ(fast.space, plain.space);
    ASSERT_EQ(fast.period, plain.period);
  }
}

TEST(Capitalizer, RandomTextWhateverTheBlockBoundaries) {
  std::mt19937 rng(2);
  // Text heavy in the bytes that matter, with long words and long gaps.
  const std::string alphabet = "  .  aZbY\n\t1234567,;-\xff\x80\xd5\x01\x7f";
  for (int round = 0; round < 2000; ++round) {
    std::string input(rng() % 700, ' ');
    for (char& c : input) {
      const auto pick = rng() % 100;
      c = pick < 60 ? alphabet[rng() % alphabet.size()] : static_cast<char>('a' + rng() % 26);
    }
    const std::string expected = model(input);
    for (const auto path : paths()) {
      for (const std::size_t block : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                      std::size_t{200}, input.size() + 1}) {
        ASSERT_EQ(transformed(input, block, path), expected)
            << "round " << round << " block " << block << " path " << static_cast<int>(path);
      }
    }
    ASSERT_EQ(transformed(input, 17, capwords::Path::bytewise, true), expected) << "round " << round;
  }
}

TEST(Capitalizer, EveryPathThisProcessorTakesIsTested) {
  // The fastest path is among those the tests above ran.
  const auto available = paths();
  EXPECT_NE(std::find(available.begin(), available.end(), capwords::best_path()), available.end());
  EXPECT_TRUE(capwords::path_available(capwords::Path::bytewise));
}

TEST(CapwordsRun, CopiesTheWholeInputThroughTheMachine) {
  std::string input;
  for (int i = 0; i < 100000; ++i) input += (i % 7 == 0) ? "  42 apples.\n" : "word Word\tw0rd ";
  for (const std::size_t chunk : {std::size_t{1000}, std::size_t{65536}, SIZE_MAX}) {
    const auto result = testing_support::run(capwords::run, input, chunk, 4096);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.out, model(input)) << chunk;
  }
}

// Takes at most `most` bytes, then fails as a full disk does.
class BoundedSink : public console::StringSink {
 public:
  explicit BoundedSink(std::size_t most) : most_(most) {}
  void write(const char* data, std::size_t size) override {
    if (text.size() + size > most_) throw console::WriteError("No space left on device");
    StringSink::write(data, size);
  }

 private:
  std::size_t most_;
};

// Input that arrives in pieces, as typed or from a pipe that pauses: every
// read may wait (a MemorySource says so), so the output is sent before it.
// The input is read straight into the output block: whatever the pieces,
// the sizes of the blocks, and whether a writer thread writes them, each
// byte is written once.
TEST(CapwordsRun, InputInPiecesIsWrittenOnce) {
  std::string input;
  for (int i = 0; i < 20000; ++i) input += (i % 5 == 0) ? "hello world\n" : "second line. x\n";
  for (const bool behind : {false, true}) {
    for (const std::size_t capacity : {std::size_t{4096}, console::Output::kDefaultCapacity}) {
      for (const std::size_t chunk : {std::size_t{5}, std::size_t{1000}, std::size_t{70001}}) {
        // A byte written twice soon makes the output too long: the sinks
        // stop it there.
        const std::size_t most = 2 * input.size();
        testing_support::BehindSink sink(most);
        BoundedSink plain_sink(most);
        console::Sink& chosen = behind ? static_cast<console::Sink&>(sink) : plain_sink;
        console::MemorySource source(input, chunk);
        {
          console::Output out(chosen, capacity);
          console::Input in(source, &out);
          EXPECT_NO_THROW({
            capwords::run(in, out);
            out.finish();
          });
        }
        const std::string& written = behind ? sink.text : plain_sink.text;
        EXPECT_TRUE(written == model(input)) << "behind " << behind << ", capacity " << capacity << ", chunk "
                                             << chunk << ": " << written.size() << " bytes written for "
                                             << model(input).size();
      }
    }
  }
}

// A read that fails ends the run with what was read before it written, and
// leaves the output as it was before the read: the bytes before can still
// be written out, once, for the one-line failure to follow them.
TEST(CapwordsRun, AFailedReadLeavesWhatCameBeforeItToBeWrittenOnce) {
  const std::string input(100000, 'x');
  testing_support::AheadSource source(input, 4096, 50000);
  console::StringSink sink;
  {
    console::Output out(sink);
    console::Input in(source, &out, console::Input::kDefaultCapacity, /*read_ahead=*/false);
    EXPECT_THROW(capwords::run(in, out), console::Failure);
    out.finish();
  }
  EXPECT_EQ(sink.text, model(input.substr(0, 49152)));
}

// A file cut short or grown while it is copied, at each read in turn: the
// file written is the copy of the input as it stood at some moment, read
// straight into the output block or through the input's blocks read ahead.
TEST(CapwordsRun, AFileCutShortOrGrownWhileCopiedIsCopiedAsItStood) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += i % 3 == 0 ? "hello world.\n" : "some words ";
  const std::size_t middle = text.size() / 2 + 3;
  const std::vector<std::pair<std::size_t, std::size_t>> changes = {{text.size(), middle}, {middle, text.size()}};
  for (const bool ahead : {false, true}) {
    const auto run_changing = [&](std::size_t size, std::size_t cue, std::size_t new_size, std::size_t* reads) {
      testing_support::SharedMemorySource source(text, 7, /*shared=*/false, ahead);
      source.change_at(size, cue, new_size);
      const auto result = testing_support::run_over(capwords::run, source, ahead ? 16 : 4096);
      if (reads != nullptr) *reads = source.reads();
      return result;
    };
    const auto fault = testing_support::first_not_read_at_one_moment(
        text, changes, run_changing, [](std::string_view file) { return testing_support::run(capwords::run, file); });
    EXPECT_FALSE(fault.has_value()) << (ahead ? "read ahead, " : "") << *fault;
  }
}

}  // namespace
