/*
 * Checks the value encodings against bytes worked out by hand and against the standard maths
 * functions. The real-number tests share one table for both directions, then cover rounding, the
 * ends of the range and zero. The text, date, time, flag and address tests mostly pair a decode
 * with an encode, and add input outside the field to show that it is cut, clamped or ignored
 * without touching neighbouring bits or bytes.
 */
#include "formats/encodings.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace bront {
namespace {

using Six = std::array<uint8_t, 6>;

// Encodings worked out by hand: exponent = binary exponent + 129, fraction
// (value / 2^e - 1) * 2^39 least significant byte first, sign in bit 7 of byte 5.
struct RealCase {
  const char* what;
  double value;
  Six bytes;
};

// Used for encoding and decoding alike, so each value must fit 39 fraction bits exactly. For 70000
// = 2^16 + 4464 the exponent byte is 16 + 129 = 0x91 and the fraction 4464 * 2^23 = 0x08B8000000,
// stored from its low end.
const RealCase kExactReals[] = {
    {"one", 1.0, {0x81, 0, 0, 0, 0, 0}},
    {"two", 2.0, {0x82, 0, 0, 0, 0, 0}},
    {"minus one", -1.0, {0x81, 0, 0, 0, 0, 0x80}},
    {"two and a half", 2.5, {0x82, 0, 0, 0, 0, 0x20}},
    {"minus two and a half", -2.5, {0x82, 0, 0, 0, 0, 0xA0}},
    {"seventy thousand", 70000.0, {0x91, 0, 0, 0, 0xB8, 0x08}},
    {"three quarters", 0.75, {0x80, 0, 0, 0, 0, 0x40}},
    {"smallest normal", std::ldexp(1.0, -128), {0x01, 0, 0, 0, 0, 0}},
    {"one plus one unit", 1.0 + std::ldexp(1.0, -39), {0x81, 0x01, 0, 0, 0, 0}},
    {"largest", std::ldexp(2.0 - std::ldexp(1.0, -39), 126), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
};

TEST(Real48Test, EncodesExactValues) {
  for (const RealCase& c : kExactReals) {
    Six out{};
    Real48::Encode(c.value, out.data());
    EXPECT_EQ(out, c.bytes) << c.what;
  }
}

TEST(Real48Test, DecodesExactValues) {
  for (const RealCase& c : kExactReals) {
    EXPECT_EQ(Real48::Decode(c.bytes.data()), c.value) << c.what;
  }
}

TEST(Real48Test, TenthRoundsItsRepeatingFraction) {
  // 0.1 = 1.6 * 2^-4; 0.6 * 2^39 = 329853488332.8, rounded up to 0x4CCCCCCCCD.
  const Six tenth = {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C};
  Six out{};
  Real48::Encode(0.1, out.data());
  EXPECT_EQ(out, tenth);
  // The hidden bit is 2^39, and the exponent is 0x7D - 129 = -4, so the 40-bit whole number is
  // scaled by 2^(-4 - 39). The comparison is with the rounded value, since 0.1 itself does not
  // survive the trip.
  EXPECT_EQ(Real48::Decode(tenth.data()), std::ldexp(0x8000000000 + 0x4CCCCCCCCD, -43));
}

TEST(Real48Test, RoundsFractionTiesToEven) {
  const double unit = std::ldexp(1.0, -39);  // one step of the fraction at exponent 0
  // The two cases 2^-52 away from the tie differ from it in the lowest bit of the double, so they
  // fail if any dropped bit is ignored. In the carry case the 40 kept bits round up to 2^40, which
  // must become fraction 0 with the exponent one higher.
  const struct {
    const char* what;
    double value;
    Six bytes;
  } cases[] = {
      {"half a unit above 1 stays at even 0", 1.0 + unit / 2, {0x81, 0, 0, 0, 0, 0}},
      {"1.5 units goes up to even 2", 1.0 + 3 * unit / 2, {0x81, 0x02, 0, 0, 0, 0}},
      {"2.5 units goes down to even 2", 1.0 + 5 * unit / 2, {0x81, 0x02, 0, 0, 0, 0}},
      {"just above half a unit rounds up", 1.0 + unit / 2 + std::ldexp(1.0, -52), {0x81, 0x01, 0, 0, 0, 0}},
      {"just below half a unit rounds down", 1.0 + unit / 2 - std::ldexp(1.0, -52), {0x81, 0, 0, 0, 0, 0}},
      {"carry into the exponent", 2.0 - unit / 8, {0x82, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Six out{};
    Real48::Encode(c.value, out.data());
    EXPECT_EQ(out, c.bytes) << c.what;
  }
}

TEST(Real48Test, StoresTooSmallAndNotANumberAsZero) {
  // 2^-129 would need exponent byte 0, which means zero, so even 1.9 * 2^-129 vanishes. Negative
  // zero loses its sign too.
  const double cases[] = {
      0.0, -0.0, std::ldexp(1.0, -129), -std::ldexp(1.0, -130), std::ldexp(1.9, -129),
      std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::quiet_NaN(),
  };
  for (double value : cases) {
    // Starting from nonzero bytes shows that all six are overwritten, not just the exponent.
    Six out = {1, 2, 3, 4, 5, 6};
    Real48::Encode(value, out.data());
    EXPECT_EQ(out, (Six{0, 0, 0, 0, 0, 0})) << value;
  }
}

TEST(Real48Test, RoundingUpToSmallestExponentIsKept) {
  // Just under 2^-128 rounds to it rather than vanishing.
  Six out{};
  // Before rounding the exponent byte comes to 0; the carry makes it 1. Testing the lower limit
  // before applying the carry would lose this value.
  Real48::Encode(std::ldexp(2.0 - std::ldexp(1.0, -45), -129), out.data());
  EXPECT_EQ(out, (Six{0x01, 0, 0, 0, 0, 0}));
}

TEST(Real48Test, SaturatesBeyondLargestExponent) {
  // 2^127 is the first power of two out of reach: it would need exponent byte 256. The sign is
  // kept, so the two results differ only in bit 7 of the last byte.
  const struct {
    double value;
    Six bytes;
  } cases[] = {
      {1e39, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {-1e39, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {std::numeric_limits<double>::infinity(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {-std::numeric_limits<double>::infinity(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {std::ldexp(1.0, 127), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    Six out{};
    Real48::Encode(c.value, out.data());
    EXPECT_EQ(out, c.bytes) << c.value;
  }
}

TEST(Real48Test, ExponentByteZeroIsZeroWhateverFollows) {
  const Six cases[] = {
      {0, 0, 0, 0, 0, 0}, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 1, 2, 3, 4, 0x80}, {0, 0, 0, 0, 0, 0x80}};
  for (const Six& bytes : cases) {
    const double value = Real48::Decode(bytes.data());
    EXPECT_EQ(value, 0.0);
    // The comparison above cannot tell 0.0 from -0.0, so the sign is checked apart, for the cases
    // with bit 7 set in the last byte.
    EXPECT_FALSE(std::signbit(value));
  }
}

// Every exponent byte, either sign: the value is (1 + fraction / 2^39) times
// 2 to the power of the exponent byte less 129.
TEST(Real48Test, DecodesEveryExponentWithEitherSign) {
  for (int exponent = 1; exponent <= 255; ++exponent) {
    for (const uint8_t sign : {uint8_t{0}, uint8_t{0x80}}) {
      // 0x5A leaves bit 7 clear, so the sign can be added without disturbing the fraction. The
      // five bytes read back as 0x5A87654321.
      const Six bytes{static_cast<uint8_t>(exponent), 0x21, 0x43, 0x65, 0x87, static_cast<uint8_t>(sign | 0x5A)};
      // A 39-bit fraction fits in a double's 52, so the expected value is exact and can be
      // compared for equality.
      const double magnitude = std::ldexp(1.0 + 0x5A87654321 / std::ldexp(1.0, 39), exponent - 129);
      ASSERT_EQ(Real48::Decode(bytes.data()), sign != 0 ? -magnitude : magnitude) << exponent << " " << int{sign};
    }
  }
}

// A whole number survives if it needs at most 40 significant bits, the hidden one included.
TEST(Real48Test, WholeNumbersRoundTripExactly) {
  const double cases[] = {3, 7, 100, 32767, 65535, 1e6, 123456789, 549755813888.0 /* 2^39 */,
                          -42, -1e9};
  for (double value : cases) {
    Six out{};
    Real48::Encode(value, out.data());
    EXPECT_EQ(Real48::Decode(out.data()), value);
  }
}

TEST(RoundHalfAwayTest, RoundsHalvesAwayFromZero) {
  // The last two rows lie beyond what 64 bits hold and must stop at the limits, as converting such
  // a double directly is undefined. NaN has no nearest integer and gives 0.
  const struct {
    double value;
    int64_t expected;
  } cases[] = {
      {2.5, 3},   {-2.5, -3}, {2.49, 2},  {-2.49, -2}, {0.5, 1},
      {-0.5, -1}, {0.0, 0},   {1.5, 2},   {70000.5, 70001},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {1e30, std::numeric_limits<int64_t>::max()},
      {-1e30, std::numeric_limits<int64_t>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundHalfAway(c.value), c.expected) << c.value;
}

// Rounding without the maths library gives what std::round gives, sign of
// zero included, at the halves, just short of them and where doubles are all whole.
TEST(RoundToWholeTest, GivesWhatStdRoundGives) {
  // Adding 0.5 and cutting off the fraction would go wrong here: the sum itself rounds to 1.0,
  // while the right answer is 0.
  const double just_short_of_a_half = std::nextafter(0.5, 0.0);
  // The double just below this is 2^52 - 0.5, the last one with a fraction; it must round up to
  // 2^52.
  const double two_52 = std::ldexp(1.0, 52);
  const double values[] = {0.0, -0.0, 0.25, -0.25, 0.5, -0.5, just_short_of_a_half, -just_short_of_a_half,
                           1.5, -1.5, 2.5, -2.5, 2.49, 70000.5, -70000.5, std::nextafter(two_52, 0.0),
                           -std::nextafter(two_52, 0.0), two_52 - 0.5, two_52, two_52 + 1, 1e300, -1e300,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::denorm_min()};
  for (const double v : values) {
    const double got = RoundToWhole(v);
    EXPECT_EQ(got, std::round(v)) << v;
    // 0.0 and -0.0 compare equal, so -0.25 giving plain 0 would pass the line above.
    EXPECT_EQ(std::signbit(got), std::signbit(std::round(v))) << v;
  }
  EXPECT_TRUE(std::isnan(RoundToWhole(std::numeric_limits<double>::quiet_NaN())));
}

// The parts read from the bits are what frexp gives, for either sign.
TEST(SplitNormalTest, GivesWhatFrexpGives) {
  // Only normal doubles are listed, because SplitNormal puts in the hidden bit without looking;
  // min() is the smallest of them. Zero and subnormals are outside what it accepts.
  const double values[] = {1.0, -1.0, 0.1, 3.0, -70000.5, std::ldexp(1.0, 53) + 2, std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max()};
  for (const double v : values) {
    int exponent = 0;
    const double mantissa = std::frexp(std::fabs(v), &exponent);
    const DoubleParts parts = SplitNormal(v);
    // frexp gives a mantissa from 0.5 up to 1, so scaling by 2^53 makes it a whole number of 53
    // bits, and the exponent drops by 53 to match. For 1.0 that is 0.5 and 1, hence 2^52 and -52.
    EXPECT_EQ(parts.significand, static_cast<uint64_t>(std::ldexp(mantissa, 53))) << v;
    EXPECT_EQ(parts.power, exponent - 53) << v;
  }
}

TEST(CountedStringTest, ReadsOnlyTheStoredLength) {
  const uint8_t field[] = {3, 'A', 'B', 'C', 'D', 'E'};
  EXPECT_EQ(CountedString::Read(field, 5), "ABC");
}

TEST(CountedStringTest, OversizedLengthByteReadsTheWholeFieldAndNoMore) {
  // Capacity 4; the byte after the field must never be read.
  const uint8_t bytes[] = {200, 'W', 'X', 'Y', 'Z', '!'};
  EXPECT_EQ(CountedString::Read(bytes, 4), "WXYZ");
}

TEST(CountedStringTest, WriteCutsToCapacityAndLeavesTheRest) {
  // The last byte lies just past a field of capacity 5 and stands guard against a write beyond it.
  uint8_t field[] = {9, '1', '2', '3', '4', '5', 0xEE};
  CountedString::Write("ABCDEFGH", field, 5);
  EXPECT_EQ(field[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field + 1), 5), "ABCDE");
  EXPECT_EQ(field[6], 0xEE);

  // Bytes left over from a longer text stay in the field, so two fields with equal text may still
  // differ in their raw bytes.
  uint8_t shorter[] = {4, 'w', 'x', 'y', 'z'};
  CountedString::Write("AB", shorter, 4);
  const uint8_t expected[] = {2, 'A', 'B', 'y', 'z'};
  EXPECT_EQ(0, std::memcmp(shorter, expected, sizeof expected));
}

// The text is copied a word at a time: every length, into a field with room
// and into one it fills or overflows, gives the text's bytes in order and
// leaves every byte after them, reading only the text (a buffer of exactly
// its size, for the address sanitizer).
TEST(CountedStringTest, WriteCopiesTextsOfEveryLengthExactly) {
  for (size_t size = 0; size <= 40; ++size) {
    std::vector<char> text(size);
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    // Room to spare, an exact fit and a cut to half. Size 0 also tries capacity 0, where the field
    // is the length byte alone.
    for (const size_t capacity : {size_t{40}, size, size / 2}) {
      // One length byte, the room for text, and eight guard bytes behind it.
      std::vector<uint8_t> field(capacity + 1 + 8, 0xEE);
      CountedString::Write(std::string_view(text.data(), size), field.data(), capacity);
      const size_t length = std::min(size, capacity);
      ASSERT_EQ(field[0], length) << size << " in " << capacity;
      EXPECT_EQ(std::string(reinterpret_cast<char*>(field.data() + 1), length), std::string(text.data(), length))
          << size << " in " << capacity;
      // Covers both the unused room inside the field and the guard bytes after it.
      for (size_t i = 1 + length; i < field.size(); ++i) EXPECT_EQ(field[i], 0xEE) << size << " in " << capacity;
    }
  }
}

TEST(CountedStringTest, LengthNeverExceeds255InALargeField) {
  std::array<uint8_t, 401> field{};
  // Stored in one byte, 300 would wrap to 44, so the text is cut to 255 although the field has
  // room for it.
  CountedString::Write(std::string(300, 'Q'), field.data(), 400);
  EXPECT_EQ(field[0], 255);
  EXPECT_EQ(field[255], 'Q');
  EXPECT_EQ(field[256], 0);
  EXPECT_EQ(CountedString::Read(field.data(), 400), std::string(255, 'Q'));
}

TEST(TagDateTest, SplitsAndPacksTheWord) {
  const struct {
    uint16_t word;
    int year, month, day;
  } cases[] = {
      {0x0000, 1900, 0, 0},
      {0xBC67, 1994, 3, 7},   // 94 << 9 | 3 << 5 | 7
      {0xC821, 2000, 1, 1},   // 100 << 9 | 1 << 5 | 1
      {0xFFFF, 2027, 15, 31},
  };
  // Packing the parts again must give the same word, even for 0xFFFF, whose month 15 is no
  // calendar month.
  for (const auto& c : cases) {
    const TagDate date = TagDate::FromWord(c.word);
    EXPECT_EQ(date.year, c.year) << c.word;
    EXPECT_EQ(date.month, c.month) << c.word;
    EXPECT_EQ(date.day, c.day) << c.word;
    EXPECT_EQ(date.ToWord(), c.word);
  }
}

TEST(TagDateTest, OutOfRangePartsDoNotSpillIntoOthers) {
  // 2100 is 200 years after 1900, more than 7 bits hold; at 127 the word is 127 << 9 | 1 << 5 | 1.
  EXPECT_EQ((TagDate{2100, 1, 1}.ToWord()), 0xFE21);  // year held at 2027
  // The year is raised to 1900 and the month cut from 40 to 15, giving 15 << 5 | 1.
  EXPECT_EQ((TagDate{1850, 40, 1}.ToWord()), 0x01E1);  // year 1900, month 15
}

TEST(DosTimeTest, SplitsAndPacksTheWord) {
  // Seconds are stored halved, so only even ones come back unchanged: 58 is kept as 29, and 23 <<
  // 11 | 59 << 5 | 29 is 0xBF7D.
  const struct {
    uint16_t word;
    int hour, minute, second;
  } cases[] = {
      {0x0000, 0, 0, 0},
      {0x48A3, 9, 5, 6},  // 9 << 11 | 5 << 5 | 3
      {0xBF7D, 23, 59, 58},
  };
  for (const auto& c : cases) {
    const DosTime time = DosTime::FromWord(c.word);
    EXPECT_EQ(time.hour, c.hour);
    EXPECT_EQ(time.minute, c.minute);
    EXPECT_EQ(time.second, c.second);
    EXPECT_EQ(time.ToWord(), c.word);
  }
}

TEST(FlagSetTest, LettersSitAtTheirBits) {
  // 'H' is 72, which is byte 72 / 8 - 8 = 1, bit 0; 'Z' is 90, byte 3, bit 2. 'A' lands on bit 1,
  // as bit 0 belongs to '@'.
  const struct {
    char letter;
    std::array<uint8_t, 4> bytes;
  } cases[] = {
      {'A', {0x02, 0, 0, 0}}, {'G', {0x80, 0, 0, 0}}, {'H', {0, 0x01, 0, 0}}, {'Z', {0, 0, 0, 0x04}},
  };
  for (const auto& c : cases) {
    FlagSet set;
    set.Add(c.letter);
    std::array<uint8_t, 4> out{};
    set.ToBytes(out.data());
    EXPECT_EQ(out, c.bytes) << c.letter;
    const FlagSet read = FlagSet::FromBytes(c.bytes.data());
    EXPECT_TRUE(read.Has(c.letter));
    for (char other = 'A'; other <= 'Z'; ++other) {
      if (other != c.letter) {
        EXPECT_FALSE(read.Has(other)) << c.letter << other;
      }
    }
  }
}

TEST(FlagSetTest, AtSignIsNeverALetter) {
  const uint8_t all[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // The bit for '@' is set in these bytes, so Has must turn it down by its code and not by the
  // bit.
  const FlagSet full = FlagSet::FromBytes(all);
  EXPECT_FALSE(full.Has('@'));
  EXPECT_TRUE(full.Has('A'));

  FlagSet set;
  set.Add('@');
  // Without the range check 'a' would index byte 97 / 8 - 8 = 4, one past the four stored.
  set.Add('a');     // 97: outside the set
  set.Add('0');
  // Where char is signed this is negative; it is taken as unsigned before the range is tested.
  set.Add('\xC1');  // 193
  EXPECT_EQ(set, FlagSet{});
}

TEST(OptionSetTest, NumbersSitAtTheirBits) {
  const struct {
    int option;
    std::array<uint8_t, 3> bytes;
  } cases[] = {
      {0, {0x01, 0, 0}}, {1, {0x02, 0, 0}}, {8, {0, 0x01, 0}}, {16, {0, 0, 0x01}}, {23, {0, 0, 0x80}},
  };
  for (const auto& c : cases) {
    OptionSet set;
    set.Add(c.option);
    std::array<uint8_t, 3> out{};
    set.ToBytes(out.data());
    EXPECT_EQ(out, c.bytes) << c.option;
    EXPECT_TRUE(OptionSet::FromBytes(c.bytes.data()).Has(c.option));
    // For 23 the neighbour is 24, so this row also tests the upper limit.
    EXPECT_FALSE(OptionSet::FromBytes(c.bytes.data()).Has(c.option + 1));
  }
}

TEST(OptionSetTest, NumbersOutsideTheRangeAreNeverMembers) {
  const uint8_t all[3] = {0xFF, 0xFF, 0xFF};
  const OptionSet full = OptionSet::FromBytes(all);
  EXPECT_FALSE(full.Has(-1));
  EXPECT_FALSE(full.Has(24));
  OptionSet set;
  // 24 / 8 is 3, one past the three stored bytes, so the number must be refused before it is used
  // as an index.
  set.Add(24);
  set.Add(-1);
  EXPECT_EQ(set, OptionSet{});
}

TEST(NetAddressTest, FourSignedWordsInOrder) {
  // Low byte first: FA 00 is 250, FF FF is -1 and 00 80 is -32768, the lowest value a signed word
  // holds.
  const uint8_t bytes[8] = {0x02, 0x00, 0xFA, 0x00, 0xFF, 0xFF, 0x00, 0x80};
  const NetAddress address = NetAddress::FromBytes(bytes);
  EXPECT_EQ(address, (NetAddress{2, 250, -1, -32768}));
  uint8_t out[8] = {};
  address.ToBytes(out);
  EXPECT_EQ(0, std::memcmp(out, bytes, 8));
  // Only the last part differs, which shows that equality takes `point` into account.
  EXPECT_NE(address, (NetAddress{2, 250, -1, 0}));
}

TEST(QbbsAccessTest, LevelWordThenFlagBytes) {
  QbbsAccess access;
  access.level = 300;
  access.flags.Add(0);
  access.flags.Add(1);
  access.flags.Add(26);
  access.flags.Add(32);  // outside: ignored
  uint8_t out[6] = {};
  access.ToBytes(out);
  // 300 is 0x012C, stored as 2C 01. Flags 0 and 1 make 0x03 in the first flag byte, and flag 26 is
  // bit 2 of the fourth, 0x04.
  const uint8_t expected[6] = {0x2C, 0x01, 0x03, 0x00, 0x00, 0x04};
  EXPECT_EQ(0, std::memcmp(out, expected, 6));
  const QbbsAccess read = QbbsAccess::FromBytes(expected);
  EXPECT_EQ(read, access);
  EXPECT_TRUE(read.flags.Has(26));
  EXPECT_FALSE(read.flags.Has(27));
  EXPECT_FALSE(read.flags.Has(-1));
}

}  // namespace
}  // namespace bront
