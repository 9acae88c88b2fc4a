// Shared by the fuzz targets: the libFuzzer entry point's signature, and how
// the fuzzer's bytes become an input that arrives in pieces: the first bytes
// plan the reads (their sizes, which of them may wait) and the sizes of the
// blocks, the rest is the input. A target runs its program over the plan
// twice, on its own thread and with the console layer's writer and reader
// threads, and both runs must write the same.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.hpp"
#include "console/input.hpp"
#include "console/output.hpp"
#include "console/source.hpp"
#include "run_in_memory.hpp"
#include "threaded_io.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

/// Fails the run loudly, saying what failed: the fuzzer (or the replay)
/// reports the input.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::fflush(stderr);
  __builtin_trap();
}

/// One planned read: at most `size` bytes, and whether the source says
/// beforehand that it may wait for them (Source::may_wait), as a terminal
/// or a pipe that pauses does, so the output is sent before it.
struct Read {
  std::size_t size;
  bool may_wait;
};

/// How the input arrives, and the input. The fuzzer's bytes are read as:
///
///   byte 0   bits 0-2: the output block (kOutputBlocks), bits 3-5: the
///            input block (kInputBlocks), bits 6-7: after how many bytes
///            handed over the threaded run writes behind (kBehindAfter)
///   byte 1   bits 0-2: how many reads are planned, less one (the plan
///            repeats until the input ends), bits 3-4: after how many bytes
///            read the threaded run reads ahead (kAheadAfter)
///   then     one byte per planned read: bit 7 set when it may wait, bits
///            0-6 its size (read_size)
///   the rest the input
///
/// Missing bytes count as zero: the programs' own block sizes, one read of
/// a byte at a time. An entry 0 of each table is the programs' default.
/// The output blocks hold at least the most a program reserves at once
/// (4096 bytes, hexdigits' batch of lines).
struct Plan {
  static constexpr std::array<std::size_t, 8> kOutputBlocks = {
      console::Output::kDefaultCapacity, 4096, 4097, 65535, 65536, 65537, 200000, std::size_t{1} << 20};
  static constexpr std::array<std::size_t, 8> kInputBlocks = {
      console::Input::kDefaultCapacity, 1, 7, 16, 100, 4096, 65536, std::size_t{1} << 20};
  static constexpr std::array<std::uint64_t, 4> kBehindAfter = {0, 100, 5000, 300000};
  static constexpr std::array<std::uint64_t, 4> kAheadAfter = {console::Source::kNever, 0, 100, 5000};
  static constexpr std::size_t kMaxReads = 8;

  std::size_t output_block = console::Output::kDefaultCapacity;
  std::size_t input_block = console::Input::kDefaultCapacity;
  std::uint64_t behind_after = 0;
  std::uint64_t ahead_after = console::Source::kNever;
  std::array<Read, kMaxReads> reads{};
  std::size_t read_count = 1;
  std::string_view input;

  /// The first read's size: a number of the fuzzer's choosing for a
  /// target's other choices.
  std::size_t chunk() const { return reads[0].size; }
};

/// A planned read's size from bits 0-6 of its byte: 1 to 96 bytes, then
/// powers of two from 128 bytes to 4 MiB and each less one, so that reads
/// end inside, at and just before the edges of the blocks.
inline std::size_t read_size(unsigned bits) {
  bits &= 0x7f;
  if (bits < 96) return bits + 1;
  return (std::size_t{128} << ((bits - 96) / 2)) - (bits & 1);
}

/// The plan and the input in the fuzzer's bytes.
inline Plan plan(const std::uint8_t* data, std::size_t size) {
  Plan p;
  std::size_t at = 0;
  const auto next = [&]() -> unsigned { return at < size ? data[at++] : 0u; };
  const unsigned blocks = next();
  p.output_block = Plan::kOutputBlocks[blocks & 7];
  p.input_block = Plan::kInputBlocks[(blocks >> 3) & 7];
  p.behind_after = Plan::kBehindAfter[blocks >> 6];
  const unsigned reads = next();
  p.read_count = (reads & 7) + 1;
  p.ahead_after = Plan::kAheadAfter[(reads >> 3) & 3];
  for (std::size_t i = 0; i < p.read_count; ++i) {
    const unsigned read = next();
    p.reads[i] = {read_size(read), (read & 0x80) != 0};
  }
  p.input = std::string_view(reinterpret_cast<const char*>(data) + at, size - at);
  return p;
}

/// The plan's input, read after read as planned: each read delivers at
/// most its planned size, and may_wait() says what the next read's plan
/// says. Read ahead after `ahead_after` bytes (Source::read_ahead_after).
class PlannedSource : public console::Source {
 public:
  PlannedSource(const Plan& plan, std::uint64_t ahead_after = kNever)
      : plan_(plan), rest_(plan.input), ahead_after_(ahead_after) {}
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, upcoming().size, rest_.size()});
    if (n != 0) std::memcpy(buffer, rest_.data(), n);
    rest_.remove_prefix(n);
    ++reads_;
    return n;
  }
  bool may_wait() override { return upcoming().may_wait; }
  std::uint64_t read_ahead_after() const override { return ahead_after_; }

 private:
  const Read& upcoming() const { return plan_.reads[reads_ % plan_.read_count]; }

  const Plan& plan_;
  std::string_view rest_;
  std::uint64_t ahead_after_;
  std::size_t reads_ = 0;
};

/// Runs `body(Input&, Output&)` over the plan's input in its pieces, with
/// blocks of the planned sizes: on this thread alone when not `threads`,
/// else writing behind and reading ahead where the plan says. What it
/// wrote, and the error that stopped it.
template <class Body>
testing_support::Run run_once(const Plan& plan, Body&& body, bool threads) {
  PlannedSource source(plan, threads ? plan.ahead_after : console::Source::kNever);
  console::StringSink here;
  testing_support::BehindSink behind(SIZE_MAX, plan.behind_after);
  console::StringSink& sink = threads ? behind : here;
  testing_support::Run result;
  {
    console::Output out(sink, plan.output_block);
    console::Input in(source, &out, plan.input_block);
    try {
      body(in, out);
    } catch (const console::Failure& failure) {
      result.error = failure.what();
    }
    out.flush();
  }
  result.out = sink.text;
  return result;
}

/// Runs `body` over the plan both ways (run_once), fails when the two runs
/// write or say anything different, and returns what they wrote.
template <class Body>
testing_support::Run run(const Plan& plan, Body&& body) {
  testing_support::Run alone = run_once(plan, body, false);
  const testing_support::Run threaded = run_once(plan, body, true);
  if (threaded.out != alone.out) fail("the run with the writer and reader threads wrote something else");
  if (threaded.error != alone.error) fail("the run with the writer and reader threads ended otherwise");
  return alone;
}

/// `input` as a program that passes over a byte-order mark at its start
/// reads it (console::Input::pass_bom).
inline std::string_view past_bom(std::string_view input) {
  return input.starts_with("\xef\xbb\xbf") ? input.substr(3) : input;
}

/// The input's white-space-separated words, as C's isspace splits them.
inline std::vector<std::string> words(std::string_view input) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : input) {
    if (console::is_space(static_cast<unsigned char>(c))) {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

}  // namespace fuzz
