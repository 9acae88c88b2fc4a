// The machine's byte table, and the machine run on it a byte at a time.
#include <array>
#include <cstdint>

#include "capwords/capwords.hpp"
#include "capwords/vectors.hpp"

namespace capwords {
namespace {

// The byte classes that drive the machine; kOther is zero, so a table entry left unset means
// kOther.
enum Class : std::uint8_t { kOther, kLower, kUpper, kSpace, kPeriod };

// Built at compile time: only 'a'-'z', 'A'-'Z', ' ' and '.' get a class of their own, and every
// other byte value stays kOther.
constexpr std::array<Class, 256> kClasses = [] {
  std::array<Class, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = kLower;
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = kUpper;
  table[' '] = kSpace;
  table['.'] = kPeriod;
  return table;
}();

// The cast to unsigned char makes a byte above 0x7f index 128..255, never a negative slot.
Class class_of(char c) { return kClasses[static_cast<unsigned char>(c)]; }

}  // namespace

// Bit i of each mask stands for byte i of exactly kChunk bytes; a lower-case letter sets both
// lower and letter, a capital only letter.
ByteClasses classify_bytewise(const char* chunk) {
  ByteClasses masks{0, 0, 0, 0};
  for (std::size_t i = 0; i < kChunk; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    switch (class_of(chunk[i])) {
      case kLower:
        masks.lower |= bit;
        masks.letter |= bit;
        break;
      case kUpper:
        masks.letter |= bit;
        break;
      case kSpace:
        masks.space |= bit;
        break;
      case kPeriod:
        masks.period |= bit;
        break;
      case kOther:
        break;
    }
  }
  return masks;
}

// Works in place: w never passes r, so each write lands on a byte already read. in_word_ carries
// over between calls. Example "-a b": '-' is dropped, 'a' becomes 'A', the space is kept and ends
// the word, 'b' becomes 'B'; it returns 3 for "A B".
std::size_t Capitalizer::transform_bytewise(char* data, std::size_t size) {
  std::size_t w = 0;
  for (std::size_t r = 0; r < size; ++r) {
    const char c = data[r];
    const Class k = class_of(c);
    if (in_word_) {
      data[w++] = c;
      // Inside a word every byte is kept as it is; only a space ends the word.
      in_word_ = k != kSpace;
    } else if (k == kLower) {
      data[w++] = static_cast<char>(c - 32);
      in_word_ = true;
    } else if (k == kUpper) {
      data[w++] = c;
      in_word_ = true;
    } else if (k == kSpace || k == kPeriod) {
      data[w++] = c;
    }
  }
  return w;
}

}  // namespace capwords
