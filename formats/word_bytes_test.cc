#include "formats/word_bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace bront {
namespace {

// Whether a byte of `bytes` passes `test`, one byte at a time.
template <typename Test>
bool AnyByte(const uint8_t (&bytes)[8], Test test) {
  for (const uint8_t b : bytes) {
    if (test(b)) return true;
  }
  return false;
}

// Every value in every byte, beside neighbours that would carry or borrow
// into it (zero, the bounds, the bytes next to those looked for, 0x7F, 0x80,
// 0xFF), in words where no other byte passes and where one other does.
TEST(WordBytesTest, EveryByteIsTestedOnItsOwn) {
  for (const uint8_t neighbour : {0x00, 0x01, 0x20, 0x21, 0x2E, 0x2F, 0x7F, 0x80, 0xFF}) {
    for (int lane = 0; lane < 8; ++lane) {
      for (int value = 0; value < 256; ++value) {
        uint8_t bytes[8];
        for (uint8_t& b : bytes) b = neighbour;
        bytes[lane] = static_cast<uint8_t>(value);
        const uint64_t word = WordAt(reinterpret_cast<const char*>(bytes));
        const std::string where = " lane " + std::to_string(lane) + " value " + std::to_string(value) +
                                  " beside " + std::to_string(neighbour);
        for (const uint8_t bound : {1, 32, 33, 128}) {
          EXPECT_EQ(HasByteBelow(word, bound), AnyByte(bytes, [&](uint8_t b) { return b < bound; }))
              << int(bound) << where;
        }
        EXPECT_EQ(HasZeroByte(word), AnyByte(bytes, [](uint8_t b) { return b == 0; })) << where;
        for (const char c : {'\0', '.', '/', '\\', '\xff'}) {
          EXPECT_EQ(HasByte(word, c), AnyByte(bytes, [&](uint8_t b) { return b == static_cast<uint8_t>(c); }))
              << int(c) << where;
        }
      }
    }
  }
}

TEST(WordBytesTest, FirstBytesCoversTheCountGiven) {
  EXPECT_EQ(FirstBytes(0), 0u);
  EXPECT_EQ(FirstBytes(1), 0xFFu);
  EXPECT_EQ(FirstBytes(3), 0xFFFFFFu);
  EXPECT_EQ(FirstBytes(7), 0x00FFFFFFFFFFFFFFu);
  EXPECT_EQ(FirstBytes(8), ~uint64_t{0});
  EXPECT_EQ(FirstBytes(12), ~uint64_t{0});
}

// Each size from nothing to 16 bytes, read from a buffer of exactly that size
// (so that the address sanitizer sees a read past it), gives the text's bytes
// in order and the pad after them.
TEST(WordBytesTest, WordsOfHoldTheTextThenThePad) {
  for (size_t size = 0; size <= 16; ++size) {
    const std::string sixteen = "\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xab\xac\xad\xae\xaf";
    const std::vector<char> text(sixteen.begin(), sixteen.begin() + static_cast<std::ptrdiff_t>(size));
    char expected[16];
    for (size_t i = 0; i < 16; ++i) expected[i] = i < size ? text[i] : '#';
    const TwoWords words = WordsOf(text.data(), size, '#');
    EXPECT_EQ(words.low, WordAt(expected)) << size;
    EXPECT_EQ(words.high, WordAt(expected + 8)) << size;
  }
}

}  // namespace
}  // namespace bront
