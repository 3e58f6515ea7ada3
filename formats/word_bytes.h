// Tests on the eight bytes of a word at once, for the long passes over list
// entries: whether any byte of the word is of a kind, in a few instructions
// instead of a loop over the bytes. Byte 0 is the lowest (little-endian).
#ifndef BRONT_FORMATS_WORD_BYTES_H_
#define BRONT_FORMATS_WORD_BYTES_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bront {

static_assert(std::endian::native == std::endian::little, "the words are read and written little-endian");

inline constexpr uint64_t kEveryByte = 0x0101010101010101u;
inline constexpr uint64_t kHighBits = 0x8080808080808080u;

// Eight bytes from `at` as a word, byte 0 lowest.
inline uint64_t WordAt(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// True when a byte of `word` is below `bound` (at most 128). A borrow from
// one byte can only make the test pass in a byte above one that passes by
// itself, so that the answer for the whole word is exact.
constexpr bool HasByteBelow(uint64_t word, uint8_t bound) {
  return ((word - kEveryByte * bound) & ~word & kHighBits) != 0;
}

// True when a byte of `word` is zero.
constexpr bool HasZeroByte(uint64_t word) { return HasByteBelow(word, 1); }

// True when a byte of `word` is `c`.
constexpr bool HasByte(uint64_t word, char c) {
  return HasZeroByte(word ^ (kEveryByte * static_cast<uint8_t>(c)));
}

// Every bit of bytes 0 .. count-1 (all eight bytes for a count of 8 or more).
constexpr uint64_t FirstBytes(size_t count) {
  return count >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * count)) - 1;
}

// A text of at most 16 bytes as two words, bytes 0-7 and 8-15, every byte
// past the text `pad`. Only the text's own bytes are read, a word or half a
// word at a time (overlapping where the size is not a multiple), with no call
// to a copy routine, which costs more than all of this for texts this short.
struct TwoWords {
  uint64_t low = 0;
  uint64_t high = 0;
};
inline TwoWords WordsOf(const char* text, size_t size, char pad) {
  const auto half_word = [](const char* at) {
    uint32_t half;
    std::memcpy(&half, at, sizeof half);
    return uint64_t{half};
  };
  const auto byte = [](char c) { return uint64_t{static_cast<uint8_t>(c)}; };
  TwoWords words;
  if (size >= 8) {
    words.low = WordAt(text);
    // The last eight bytes, moved down so that byte 8 of the text is byte 0 of the word.
    if (size > 8 && size <= 16) words.high = WordAt(text + size - 8) >> (8 * (16 - size));
  } else if (size >= 4) {
    words.low = half_word(text) | half_word(text + size - 4) << (8 * (size - 4));
  } else if (size > 0) {
    // Bytes 0, size/2 and size-1: every byte of a text of 1 to 3 bytes.
    words.low = byte(text[0]) | byte(text[size / 2]) << (8 * (size / 2)) | byte(text[size - 1]) << (8 * (size - 1));
  }
  const uint64_t padding = kEveryByte * static_cast<uint8_t>(pad);
  words.low |= padding & ~FirstBytes(size);
  words.high |= padding & ~FirstBytes(size < 8 ? 0 : size - 8);
  return words;
}

}  // namespace bront

#endif  // BRONT_FORMATS_WORD_BYTES_H_
