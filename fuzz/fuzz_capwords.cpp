// capwords: whatever the bytes, however they arrive and whatever the sizes
// of the blocks, the output is what the two-state table gives byte by
// byte: each byte written once, also where a read waits with part of the
// output block filled.
#include "capwords/capwords.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Plan plan = fuzz::plan(data, size);
  std::string expected(plan.input);
  capwords::Capitalizer plain;
  expected.resize(plain.transform_bytewise(expected.data(), expected.size()));
  const auto result = fuzz::run(plan, capwords::run);
  if (result.error) fuzz::fail("capwords failed");
  if (result.out != expected) fuzz::fail("capwords differs from the table");
  return 0;
}
