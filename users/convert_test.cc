/*
 * Checks the TAG-to-QuickBBS conversion by writing raw record bytes at fixed offsets, running the
 * converter and comparing whole output records byte by byte. One sample TAG record and its
 * expected QuickBBS image are the shared starting point. A case patches both images, so its
 * expectation states just what differs from the sample. Since the converter takes the TAG record
 * by reference and may add a flag letter to it, the loops build a fresh sample for each case.
 * Later tests take the rounding, the automatic flag rule and the access mapping on their own, with
 * tables of boundary values.
 */
#include "users/convert.h"

#include "formats/calendar.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace bront {
namespace {

// Byte helpers for hand-made fixtures: offsets come from the record tables.
using Bytes = std::vector<uint8_t>;

// Writes a length byte followed by the characters. Nothing is cleared after the text and no field
// size is checked, so the caller must pick a text that fits: "03-07-94" at 110 fills 110 to 118
// and stops just before the attributes at 119. The length has to stay below 256 to survive the
// cast.
void PutCounted(uint8_t* at, std::string_view text) {
  at[0] = static_cast<uint8_t>(text.size());
  std::memcpy(at + 1, text.data(), text.size());
}
// Splitting the value by hand puts the low byte first whatever the host's byte order: 1500
// (0x05DC) is stored as DC 05.
void PutWord(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void PutBytes(uint8_t* at, const Bytes& bytes) { std::memcpy(at, bytes.data(), bytes.size()); }

// USER.LST record of John Smith, user 5.
TagUser SampleTagUser() {
  // The fields not set below must read as zero. The options from byte 513 are among them: with one
  // of options 16 or 23 set, the expected attributes would no longer be 0x34.
  TagUser t;
  uint8_t* b = t.bytes.data();
  PutCounted(b + 0, "The Wanderer");                // Handle
  PutCounted(b + 37, "John Smith");                 // RealName
  PutCounted(b + 136, "Springfield, IL");           // CityState
  // The date word holds the year since 1900 from bit 9 up, the month in bits 5 to 8 and the day in
  // the low five: 94 * 512 + 3 * 32 + 7 = 0xBC67.
  PutWord(b + 198, 0xBC67);                         // LastOnDate: 1994-03-07
  // Hours start at bit 11, minutes at bit 5, and the low five bits count two-second steps: 9 *
  // 2048 + 5 * 32 + 15 = 0x48AF. The seconds do not reach the converted text.
  PutWord(b + 200, 0x48AF);                         // LastOnTime: 09:05:30
  PutCounted(b + 202, "SECRET");                    // Password
  PutCounted(b + 219, "555-123-4567");              // HomePhone
  PutCounted(b + 243, "555-765-4321");              // DataPhone
  // In this six-byte real the first byte is the exponent plus 129 and the last holds the sign and
  // the top of the fraction. 0x82 gives 2^1 and 0x20 gives 0.25, so the value is 2 * 1.25 = 2.5, a
  // half that shows which way the rounding goes.
  PutBytes(b + 452, {0x82, 0, 0, 0, 0, 0x20});      // UploadK 2.5
  // Exponent 0x91 gives 2^16 = 65536, and the fraction bytes add 4464. The total is too large for
  // a word, so the expected record keeps just the 4464.
  PutBytes(b + 458, {0x91, 0, 0, 0, 0xB8, 0x08});   // DownloadK 70000.0
  PutWord(b + 464, 5);                              // UserNumber
  PutWord(b + 468, 12);                             // Posts
  PutWord(b + 472, 30);                             // Calls
  PutWord(b + 474, 4);                              // Uploads
  PutWord(b + 476, 9);                              // Downloads
  PutWord(b + 482, 45);                             // MinutesUsed
  PutWord(b + 484, 1500);                           // Credits
  PutWord(b + 486, 20);                             // Debits
  PutWord(b + 492, 0x1C27);                         // date at 492: 1914-01-07
  b[497] = 10;                                      // SecLevel
  b[501] = 24;                                      // ScreenLines
  b[504] = 'M';                                     // Gender
  // A letter's bit is its character code less 64: A is bit 1, which is 0x02 in byte 0, and Z is
  // bit 26, which is 0x04 in byte 3.
  PutBytes(b + 509, {0x02, 0, 0, 0x04});            // AccessFlags: A, Z
  // Bytes no conversion reads, so that a field taken from the wrong offset shows.
  PutCounted(b + 74, "UNUSED STRING");
  // This byte follows SecLevel, so a level read as a word from 497 would come out as 0x770A
  // instead of 10.
  b[498] = 0x77;
  return t;
}

// The USERS.BBS record expected for SampleTagUser.
Bytes SampleQbbsBytes() {
  // Starting from zeros makes the comparison cover the unused tails of the texts and the fields
  // the converter sets to 0, such as Word130, TodayK and Word150. The length of 158 is compared
  // too.
  Bytes q(158, 0);
  uint8_t* b = q.data();
  PutCounted(b + 0, "John Smith");         // Name
  PutCounted(b + 36, "Springfield");       // City
  PutCounted(b + 62, "SECRET");            // Password
  PutCounted(b + 78, "555-765-4321");      // DataPhone
  PutCounted(b + 91, "555-123-4567");      // HomePhone
  PutCounted(b + 104, "09:05");            // LastTime
  PutCounted(b + 110, "03-07-94");         // LastDate
  // The sample is male, has neither option 16 nor 23 and has a user number other than 0, so the
  // constant bits are all that is left.
  b[119] = 0x34;                           // Attributes
  PutBytes(b + 120, {0x03, 0, 0, 0x04});   // Flags: bit 0, A = 1, Z = 26
  PutWord(b + 124, 1500);                  // Credit
  PutWord(b + 126, 20);                    // Pending
  PutWord(b + 128, 12);                    // MsgsPosted
  PutWord(b + 132, 10);                    // SecurityLevel
  PutWord(b + 134, 30);                    // TimesCalled
  PutWord(b + 136, 4);                     // UploadCount
  PutWord(b + 138, 9);                     // DownloadCount
  PutWord(b + 140, 3);                     // UploadKTotal: 2.5 rounded away from zero
  PutWord(b + 142, 4464);                  // DownloadKTotal: 70000 - 65536
  PutWord(b + 146, 45);                    // Elapsed
  PutWord(b + 148, 24);                    // ScreenLength
  PutWord(b + 152, 5);                     // OwnNumber
  // The count is in days since 1 January 1600. From there to 1 January 1900 are 109573 days, and
  // 5119 more lead to 7 January 1914, together 114692 or 0x0001C004, stored low byte first.
  PutBytes(b + 154, {0x04, 0xC0, 0x01, 0x00});  // DateDayCount 114692
  return q;
}

Bytes SampleAliasBytes() {
  // One length byte plus room for 35 characters; the rest stays zero, so leftovers behind a short
  // alias would fail the comparison.
  Bytes a(36, 0);
  PutCounted(a.data(), "The Wanderer");
  return a;
}

// Turning both record types into plain byte vectors lets one equality check cover the length and
// the content, including bytes that belong to no text.
Bytes BytesOf(const QbbsUser& q) { return Bytes(q.bytes.begin(), q.bytes.end()); }
Bytes BytesOf(const AliasEntry& a) { return Bytes(a.bytes.begin(), a.bytes.end()); }

// The loops over this list are what runs a check in each variant, so a new variant has to be added
// here by hand to be tested by them.
constexpr ConversionVariant kAllVariants[] = {
    ConversionVariant::kCaller, ConversionVariant::kFullRebuild, ConversionVariant::kCompareRebuild};

const char* NameOf(ConversionVariant v) {
  switch (v) {
    case ConversionVariant::kCaller: return "caller";
    case ConversionVariant::kFullRebuild: return "full rebuild";
    case ConversionVariant::kCompareRebuild: return "compare-and-rebuild";
  }
  return "?";
}

// One edit of the input paired with the matching edit of the expected output. Either function may
// be empty, which leaves that sample as it is; an empty second one says that the input change must
// have no effect.
struct ConversionCase {
  const char* what;
  std::function<void(uint8_t*)> change_tag;       // on the USER.LST bytes
  std::function<void(uint8_t*)> expected_change;  // on the expected USERS.BBS bytes
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay in the
// same namespace as ConversionCase. It makes a case print as its description.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.what; }

// Cases that come out the same in every variant (no automatic flag rule,
// a remote call, credits below the cap, UserNumber not 0).
class SameInEveryVariantTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(SameInEveryVariantTest, ByteByByte) {
  const ConversionCase& c = GetParam();
  for (ConversionVariant variant : kAllVariants) {
    TagUser tag = SampleTagUser();
    if (c.change_tag) c.change_tag(tag.bytes.data());
    // Copied after the case's edit, so the later comparison detects changes made by the conversion
    // and not those made by the case itself.
    const TagUser before = tag;
    Bytes expected = SampleQbbsBytes();
    if (c.expected_change) c.expected_change(expected.data());
    // A default rule has the letter '@', which switches the automatic flag off even in the
    // variants that use it, and a positive rate keeps the caller variant from replacing the screen
    // length.
    ConvertedUser out = ConvertUser(tag, variant, AutoFlagRule{}, 2400);
    EXPECT_EQ(BytesOf(out.user), expected) << c.what << " / " << NameOf(variant);
    EXPECT_EQ(tag, before) << "the TAG record must not change: " << NameOf(variant);
  }
}

// Option n is bit n % 8 of byte 513 + n / 8, so options 16 and 23 are 0x01 and 0x80 of byte 515.
// Their attribute bits are combined with 0x34 by OR: option 16 adds 0x48 and gives 0x7C, option 23
// adds 0x02 and gives 0x36, and both with the 0x80 for a gender other than 'M' give 0xFE. A case
// belongs here only if the three variants agree on it; that is why the credits stop at exactly
// 32000, the highest value the cap leaves alone.
INSTANTIATE_TEST_SUITE_P(
    Conversion, SameInEveryVariantTest,
    ::testing::Values(
        ConversionCase{"sample record", nullptr, nullptr},
        ConversionCase{"female", [](uint8_t* tb) { tb[504] = 'F'; }, [](uint8_t* q) { q[119] = 0xB4; }},
        ConversionCase{"gender byte 0", [](uint8_t* tb) { tb[504] = 0; }, [](uint8_t* q) { q[119] = 0xB4; }},
        ConversionCase{"lower-case m", [](uint8_t* tb) { tb[504] = 'm'; }, [](uint8_t* q) { q[119] = 0xB4; }},
        ConversionCase{"option 16", [](uint8_t* tb) { tb[515] = 0x01; }, [](uint8_t* q) { q[119] = 0x7C; }},
        ConversionCase{"option 23", [](uint8_t* tb) { tb[515] = 0x80; }, [](uint8_t* q) { q[119] = 0x36; }},
        ConversionCase{"options 16 and 23, female",
                       [](uint8_t* tb) { tb[515] = 0x81; tb[504] = 'F'; }, [](uint8_t* q) { q[119] = 0xFE; }},
        ConversionCase{"other options set no bit",
                       [](uint8_t* tb) { tb[513] = 0xFF; tb[514] = 0xFF; tb[515] = 0x7E; }, nullptr},
        ConversionCase{"last date 0x1C27", [](uint8_t* tb) { PutWord(tb + 198, 0x1C27); },
                       [](uint8_t* q) { PutCounted(q + 110, "01-07-14"); }},
        ConversionCase{"last date in 2000 (year field 100)",
                       [](uint8_t* tb) { PutWord(tb + 198, (100 << 9) | (12 << 5) | 31); },
                       [](uint8_t* q) { PutCounted(q + 110, "12-31-00"); }},
        ConversionCase{"last date 0", [](uint8_t* tb) { PutWord(tb + 198, 0); },
                       [](uint8_t* q) { PutCounted(q + 110, "00-00-00"); }},
        ConversionCase{"last time 23:59:58", [](uint8_t* tb) { PutWord(tb + 200, (23 << 11) | (59 << 5) | 29); },
                       [](uint8_t* q) { PutCounted(q + 104, "23:59"); }},
        ConversionCase{"upload 70000 K", [](uint8_t* tb) { PutBytes(tb + 452, {0x91, 0, 0, 0, 0xB8, 0x08}); },
                       [](uint8_t* q) { PutWord(q + 140, 4464); }},
        ConversionCase{"upload 0.4 K rounds to 0", [](uint8_t* tb) { PutBytes(tb + 452, {0x7F, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}); },
                       [](uint8_t* q) { PutWord(q + 140, 0); }},
        ConversionCase{"download 65535.5 K rounds to 65536, kept as 0",
                       [](uint8_t* tb) { PutBytes(tb + 458, {0x90, 0, 0, 0x80, 0xFF, 0x7F}); },
                       [](uint8_t* q) { PutWord(q + 142, 0); }},
        ConversionCase{"download -2.5 K rounds to -3",
                       [](uint8_t* tb) { PutBytes(tb + 458, {0x82, 0, 0, 0, 0, 0xA0}); },
                       [](uint8_t* q) { PutWord(q + 142, 0xFFFD); }},
        ConversionCase{"huge download K", [](uint8_t* tb) { PutBytes(tb + 458, {0xFF, 0, 0, 0, 0, 0}); },
                       [](uint8_t* q) { PutWord(q + 142, 0); }},
        ConversionCase{"city without comma", [](uint8_t* tb) { PutCounted(tb + 136, "Springfield IL"); },
                       [](uint8_t* q) { std::memset(q + 36, 0, 26); }},
        ConversionCase{"city cut to 25",
                       [](uint8_t* tb) { PutCounted(tb + 136, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0,X"); },
                       [](uint8_t* q) { PutCounted(q + 36, "ABCDEFGHIJKLMNOPQRSTUVWXY"); }},
        ConversionCase{"real name of 36 cut to 35",
                       [](uint8_t* tb) { PutCounted(tb + 37, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"); },
                       [](uint8_t* q) { PutCounted(q + 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678"); }},
        ConversionCase{"password of 16 cut to 15", [](uint8_t* tb) { PutCounted(tb + 202, "PASSWORD12345678"); },
                       [](uint8_t* q) { PutCounted(q + 62, "PASSWORD1234567"); }},
        ConversionCase{"length byte beyond the field reads the field only",
                       [](uint8_t* tb) { tb[243] = 200; },
                       [](uint8_t* q) { PutCounted(q + 78, "555-765-4321"); }},
        ConversionCase{"letters @ and [ are no flags",
                       [](uint8_t* tb) { PutBytes(tb + 509, {0x01, 0, 0, 0x08}); },
                       [](uint8_t* q) { PutBytes(q + 120, {0x01, 0, 0, 0}); }},
        ConversionCase{"every letter", [](uint8_t* tb) { PutBytes(tb + 509, {0xFE, 0xFF, 0xFF, 0x07}); },
                       [](uint8_t* q) { PutBytes(q + 120, {0xFF, 0xFF, 0xFF, 0x07}); }},
        ConversionCase{"date at 492 of 0", [](uint8_t* tb) { PutWord(tb + 492, 0); },
                       [](uint8_t* q) { PutBytes(q + 154, {0x04, 0xAC, 0x01, 0x00}); }},  // 109572
        ConversionCase{"date at 492 of 1990-01-01", [](uint8_t* tb) { PutWord(tb + 492, (90 << 9) | (1 << 5) | 1); },
                       [](uint8_t* q) { PutBytes(q + 154, {0x6D, 0x2C, 0x02, 0x00}); }},  // 142445
        ConversionCase{"credits at the cap", [](uint8_t* tb) { PutWord(tb + 484, 32000); },
                       [](uint8_t* q) { PutWord(q + 124, 32000); }},
        ConversionCase{"negative user number", [](uint8_t* tb) { PutWord(tb + 464, 0xFFFF); },
                       [](uint8_t* q) { PutWord(q + 152, 0xFFFF); }}));

// Two conversions of one record, first with a short handle and then with one that is a character
// too long. Reusing the record is fine because the default rule adds no letter. The 36 characters
// and their length byte fill bytes 0 to 36, just short of RealName at 37.
TEST(ConvertUserTest, AliasIsTheHandle) {
  for (ConversionVariant variant : kAllVariants) {
    TagUser tag = SampleTagUser();
    EXPECT_EQ(BytesOf(ConvertUser(tag, variant, AutoFlagRule{}).alias), SampleAliasBytes());
    PutCounted(tag.bytes.data(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");  // 36 characters
    Bytes expected(36, 0);
    PutCounted(expected.data(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678");
    EXPECT_EQ(BytesOf(ConvertUser(tag, variant, AutoFlagRule{}).alias), expected) << NameOf(variant);
  }
}

// Every date and time word a record can hold gives the short forms of the
// long texts: "MM-DD-YY" and "HH:MM".
TEST(ConvertUserTest, LastDateAndTimeOfEveryWord) {
  // Seven shares no factor with the powers of two that divide the words into fields. The walk
  // therefore still meets all 32 day values, and each block of 32 words, meaning each year with
  // month and each hour with minute, is hit at least four times.
  for (uint32_t word = 0; word <= 0xFFFF; word += 7) {
    TagUser tag = SampleTagUser();
    tag.Set(TagUser::LastOnDate, static_cast<uint16_t>(word));
    tag.Set(TagUser::LastOnTime, static_cast<uint16_t>(word));
    const QbbsUser q = ConvertUser(tag, ConversionVariant::kFullRebuild, AutoFlagRule{}).user;
    const std::string date = PackedDateText(word);
    // Characters 6 and 7 of the long form are the century, so joining what lies before and after
    // them turns "03-07-1994" into "03-07-94".
    ASSERT_EQ(q.Get(QbbsUser::LastDate), date.substr(0, 6) + date.substr(8)) << word;
    ASSERT_EQ(q.Get(QbbsUser::LastTime), PackedTimeText(word).substr(0, 5)) << word;
  }
}

// The kilobyte totals are the reals rounded half away from zero, kept to
// their low 16 bits (negatives as two's complement), for small and huge reals.
TEST(ConvertUserTest, KilobyteTotalsAreTheLowWordOfTheRoundedReal) {
  // The values aim at the branches of LowWordOfRounded. Below 2^52 the fraction decides: -2.5
  // becomes -3, whose low word is 65533. Beyond 2^53 the word comes from shifting the significand:
  // 2^54 + 32768 is (2^52 + 8192) * 4, and its low 16 bits are 32768. At 2^100 the shift is 48,
  // which leaves no bits in the low word. The tiny offset 2^-41 is the spacing of six-byte reals
  // just below 0.5.
  const struct {
    double kilobytes;
    uint16_t word;
  } cases[] = {
      {0.375, 0},
      {0.5, 1},
      {2.5, 3},
      {-2.5, 65533},
      {65535.5, 0},
      {70000, 4464},
      {-70000, 61072},
      {-65536, 0},
      {1099511627775.0 /* 2^40 - 1 */, 65535},
      // The halves and the reals just short of them, at either sign.
      {0.5 - std::ldexp(1.0, -41), 0},
      {-(0.5 - std::ldexp(1.0, -41)), 0},
      {-0.5, 65535},
      {1.5, 2},
      {-1.5, 65534},
      {std::ldexp(1.0, 38) + 0.5, 1},
      {-(std::ldexp(1.0, 38) + 0.5), 65535},
      {std::ldexp(1.0, 54) + 32768 /* beyond 2^53 */, 32768},
      {-(std::ldexp(1.0, 54) + 32768), 32768},
      {std::ldexp(1.0, 53) + 16384, 16384},
      {-(std::ldexp(1.0, 53) + 16384), 49152},
      {std::ldexp(1.0, 100), 0},
  };
  for (const auto& c : cases) {
    TagUser tag = SampleTagUser();
    Real48::Encode(c.kilobytes, tag.bytes.data() + 452);
    Real48::Encode(c.kilobytes, tag.bytes.data() + 458);
    // A six-byte real carries 40 significant bits, fewer than a double. This makes sure that the
    // listed number itself reaches the converter, since a value already rounded by the encoding
    // would test something else.
    ASSERT_EQ(Real48::Decode(tag.bytes.data() + 452), c.kilobytes) << "not a Real48 value: " << c.kilobytes;
    const QbbsUser q = ConvertUser(tag, ConversionVariant::kFullRebuild, AutoFlagRule{}).user;
    EXPECT_EQ(q.Get(QbbsUser::UploadKTotal), c.word) << c.kilobytes;
    EXPECT_EQ(q.Get(QbbsUser::DownloadKTotal), c.word) << c.kilobytes;
  }
}

// Per-variant differences: credit cap, the mark for UserNumber 0, the
// screen length of a local call.
TEST(ConvertUserTest, VariantDifferences) {
  struct Case {
    const char* what;
    ConversionVariant variant;
    std::function<void(uint8_t*)> change_tag;
    // Only the caller variant looks at the rate. The cases on credits and user numbers pass 2400
    // so that the screen length stays at the sample's 24.
    int32_t connect_rate;
    std::function<void(uint8_t*)> expected_change;
  };
  const auto credits_40000 = [](uint8_t* tb) { PutWord(tb + 484, 40000); };
  // The first value above the cap. Together with the 32000 case of the shared suite it pins the
  // comparison to "greater than".
  const auto credits_32001 = [](uint8_t* tb) { PutWord(tb + 484, 32001); };
  // Number 0 changes two places of the output: OwnNumber in all three variants, and bit 0x01 of
  // the attributes (0x34 becomes 0x35) in the two rebuilds.
  const auto user_zero = [](uint8_t* tb) { PutWord(tb + 464, 0); };
  const Case cases[] = {
      {"credits capped for the caller", ConversionVariant::kCaller, credits_40000, 2400,
       [](uint8_t* q) { PutWord(q + 124, 32000); }},
      {"credits capped in compare-and-rebuild", ConversionVariant::kCompareRebuild, credits_40000, 2400,
       [](uint8_t* q) { PutWord(q + 124, 32000); }},
      {"credits kept in the full rebuild", ConversionVariant::kFullRebuild, credits_40000, 2400,
       [](uint8_t* q) { PutWord(q + 124, 40000); }},
      {"32001 capped", ConversionVariant::kCaller, credits_32001, 2400,
       [](uint8_t* q) { PutWord(q + 124, 32000); }},
      {"user number 0, caller: no mark", ConversionVariant::kCaller, user_zero, 2400,
       [](uint8_t* q) { PutWord(q + 152, 0); }},
      {"user number 0, full rebuild: 0x01", ConversionVariant::kFullRebuild, user_zero, 2400,
       [](uint8_t* q) { PutWord(q + 152, 0); q[119] = 0x35; }},
      {"user number 0, compare-and-rebuild: 0x01", ConversionVariant::kCompareRebuild, user_zero, 2400,
       [](uint8_t* q) { PutWord(q + 152, 0); q[119] = 0x35; }},
      {"local call, caller: 23 lines", ConversionVariant::kCaller, nullptr, 0,
       [](uint8_t* q) { PutWord(q + 148, 23); }},
      {"negative rate, caller: 23 lines", ConversionVariant::kCaller, nullptr, -1,
       [](uint8_t* q) { PutWord(q + 148, 23); }},
      {"local call, full rebuild: the record's lines", ConversionVariant::kFullRebuild, nullptr, 0, nullptr},
      {"local call, compare-and-rebuild: the record's lines", ConversionVariant::kCompareRebuild, nullptr, 0,
       nullptr},
  };
  for (const Case& c : cases) {
    TagUser tag = SampleTagUser();
    if (c.change_tag) c.change_tag(tag.bytes.data());
    Bytes expected = SampleQbbsBytes();
    if (c.expected_change) c.expected_change(expected.data());
    EXPECT_EQ(BytesOf(ConvertUser(tag, c.variant, AutoFlagRule{}, c.connect_rate).user), expected) << c.what;
  }
}

// --- The automatic flag ---

AutoFlagRule RuleX(uint16_t ratio_for_level_10) {
  // Level 10 is the sample's own level and lies below the minimum of 20, so the sample can qualify
  // through the ratio entry given here. The other entries stay 0, and a ratio of 0 is never met
  // because calls count as at least 1.
  AutoFlagRule rule;
  rule.letter = 'X';
  rule.min_level = 20;
  rule.ratio[10] = ratio_for_level_10;
  return rule;
}

struct AutoFlagCase {
  const char* what;
  AutoFlagRule rule;
  // Called without a check for an empty function, unlike the edits of the conversion cases, so
  // each case has to supply one.
  std::function<void(uint8_t*)> change_tag;
  bool flagged;
};

TEST(AutoFlagTest, Qualification) {
  // Posts of 0 count as 1, so the test becomes 30 * 10 <= ratio * 1 and turns exactly at a ratio
  // of 300.
  const auto posts_0_calls_30 = [](uint8_t* tb) { PutWord(tb + 468, 0); PutWord(tb + 472, 30); };
  // Its case sets level 255 and option 1, each enough to qualify by itself, so the refusal can
  // come from nothing but the letter '@'.
  AutoFlagRule none = RuleX(1000);
  none.letter = '@';
  // Each way to qualify is isolated by making the others fail: a ratio of 0 disables the ratio
  // test, and a level below 20 the level test. The last case multiplies 65535 by 65535, giving
  // 4294836225, which would turn negative in signed 32-bit arithmetic and wrongly refuse the flag.
  const AutoFlagCase cases[] = {
      {"ratio 30 / 1 x 10 = 300 above 100", RuleX(100), posts_0_calls_30, false},
      {"ratio 300 at a table entry of 300", RuleX(300), posts_0_calls_30, true},
      {"ratio 300 above 299", RuleX(299), posts_0_calls_30, false},
      {"calls 0 count as 1", RuleX(10), [](uint8_t* tb) { PutWord(tb + 468, 0); PutWord(tb + 472, 0); }, true},
      {"level at the minimum", RuleX(0), [](uint8_t* tb) { tb[497] = 20; PutWord(tb + 472, 30); }, true},
      {"level below the minimum", RuleX(0), [](uint8_t* tb) { tb[497] = 19; PutWord(tb + 472, 30); }, false},
      {"option 1", RuleX(0), [](uint8_t* tb) { tb[513] = 0x02; }, true},
      {"option 0 is not option 1", RuleX(0), [](uint8_t* tb) { PutWord(tb + 468, 0); tb[513] = 0x01; }, false},
      {"'@' means no flag", none, [](uint8_t* tb) { tb[497] = 255; tb[513] = 0x02; }, false},
      // 65535 x 10 = 655350 against 10 x 65535: equal, exactly.
      {"exact at the word limits", RuleX(10), [](uint8_t* tb) { PutWord(tb + 468, 65535); PutWord(tb + 472, 65535); }, true},
      {"just above at the word limits", RuleX(9), [](uint8_t* tb) { PutWord(tb + 468, 65535); PutWord(tb + 472, 65535); }, false},
      // 65535 x 65535 does not fit a signed 32-bit number.
      {"product beyond 31 bits", RuleX(65535), [](uint8_t* tb) { PutWord(tb + 468, 65535); PutWord(tb + 472, 65535); }, true},
  };
  for (const AutoFlagCase& c : cases) {
    TagUser tag = SampleTagUser();
    c.change_tag(tag.bytes.data());
    EXPECT_EQ(QualifiesForAutoFlag(tag, c.rule), c.flagged) << c.what;
  }
}

// Checks both effects of the automatic flag: the letter in the converted flags and the same letter
// in the TAG record passed in. The converted flags are read from the record after the letter is
// added, so the two must agree. The full rebuild leaves both without it, although the same user
// qualifies.
TEST(AutoFlagTest, AddedInMemoryInCallerAndCompareVariantsOnly) {
  struct Case {
    ConversionVariant variant;
    bool flagged;
  };
  const Case cases[] = {
      {ConversionVariant::kCaller, true},
      {ConversionVariant::kCompareRebuild, true},
      {ConversionVariant::kFullRebuild, false},
  };
  for (const Case& c : cases) {
    TagUser tag = SampleTagUser();
    PutWord(tag.bytes.data() + 468, 0);   // Posts
    PutWord(tag.bytes.data() + 472, 30);  // Calls
    Bytes expected = SampleQbbsBytes();
    PutWord(expected.data() + 128, 0);   // MsgsPosted stays 0
    PutWord(expected.data() + 134, 30);  // TimesCalled
    // Z already holds 0x04 in this byte and X adds 0x01.
    if (c.flagged) expected[123] = 0x05;  // X is bit 24: byte 3 bit 0
    ConvertedUser out = ConvertUser(tag, c.variant, RuleX(300), 2400);
    EXPECT_EQ(BytesOf(out.user), expected) << NameOf(c.variant);
    // In USER.LST's encoding X (88) is byte 3 bit 0 of AccessFlags.
    EXPECT_EQ(tag.bytes[509 + 3], c.flagged ? 0x05 : 0x04) << NameOf(c.variant);
    // The rule counts 0 posts as 1 for its comparison only; that substitute must not reach the
    // record or MsgsPosted.
    EXPECT_EQ(tag.bytes[468], 0) << "Posts keeps its value";
    EXPECT_EQ(tag.bytes[472], 30) << "Calls keeps its value";
  }
}

// Level 30 passes the minimum, so the letter really is added again. Adding a member that a set
// already has must leave the record equal to its copy, and the converted flags must still hold Z
// and X.
TEST(AutoFlagTest, LetterAlreadyPresentChangesNothing) {
  TagUser tag = SampleTagUser();
  tag.bytes[509 + 3] = 0x05;  // Z and X
  tag.bytes[497] = 30;        // above the minimum
  const TagUser before = tag;
  ConvertedUser out = ConvertUser(tag, ConversionVariant::kCaller, RuleX(0), 2400);
  EXPECT_EQ(tag, before);
  EXPECT_EQ(out.user.bytes[123], 0x05);
}

// The ratio table starts at 5733 with two bytes per level, so level 10 is at 5753 and level 255,
// the last, at 6243. Setting the last entry shows that the copy runs to the end of the table. The
// word just before the table would turn up as ratio[0] if the start were one entry too low.
TEST(AutoFlagTest, RuleFromStatus) {
  TagStatus status;
  status.bytes[356] = 'X';
  status.bytes[357] = 20;
  PutWord(status.bytes.data() + 5733 + 2 * 10, 300);
  PutWord(status.bytes.data() + 5733 + 2 * 255, 0xBEEF);
  PutWord(status.bytes.data() + 5733 - 2, 0x1111);  // just before the table
  const AutoFlagRule rule = AutoFlagRule::FromStatus(status);
  EXPECT_EQ(rule.letter, 'X');
  EXPECT_EQ(rule.min_level, 20);
  EXPECT_EQ(rule.ratio[10], 300);
  EXPECT_EQ(rule.ratio[255], 0xBEEF);
  EXPECT_EQ(rule.ratio[0], 0);
}

// --- The access mapping ---

Bytes AccessBytes(const QbbsAccess& access) {
  // Six bytes are the level as a word, low byte first, followed by the four flag bytes.
  Bytes six(6, 0);
  access.ToBytes(six.data());
  return six;
}

// G and H sit on either side of a byte boundary in the flag bits. '@' and '[' are the characters
// next to A and Z, and 'a' shows that lower case is not folded to upper case.
TEST(AccessMappingTest, FlagBit) {
  const std::pair<char, int> cases[] = {{'A', 1}, {'G', 7}, {'H', 8}, {'Z', 26},
                                        {'@', 0}, {'[', 0}, {'a', 0}, {'\0', 0}};
  for (auto [letter, bit] : cases) EXPECT_EQ(FlagBit(letter), bit) << letter;
}

TEST(AccessMappingTest, SingleLetter) {
  struct Case {
    uint8_t level;
    char letter;
    Bytes expected;
  };
  // H is flag bit 8, the lowest bit of the second flag byte, so level 100 with H reads 64 00 for
  // the level, then 01 for bit 0 and 01 for H. Characters that are no letters map to bit 0, which
  // is set anyway, so they add nothing.
  const Case cases[] = {
      {100, 'H', {0x64, 0x00, 0x01, 0x01, 0x00, 0x00}},
      {255, 'A', {0xFF, 0x00, 0x03, 0x00, 0x00, 0x00}},
      {10, 'Z', {0x0A, 0x00, 0x01, 0x00, 0x00, 0x04}},
      {5, '@', {0x05, 0x00, 0x01, 0x00, 0x00, 0x00}},
      {5, ' ', {0x05, 0x00, 0x01, 0x00, 0x00, 0x00}},
      {0, 'z', {0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AccessBytes(AccessFromLetter(c.level, c.letter)), c.expected) << c.letter;
  }
}

TEST(AccessMappingTest, FlagSets) {
  struct Case {
    uint8_t level;
    Bytes flag_set;  // USER.LST encoding
    Bytes expected;
  };
  // The set uses the same bit numbers as the output, so letters pass through unchanged while bit 0
  // is forced on. In the last case bits 27 to 31 (0xF8) stand for the characters after Z and must
  // be masked out.
  const Case cases[] = {
      {255, {0x02, 0x00, 0x00, 0x04}, {0xFF, 0x00, 0x03, 0x00, 0x00, 0x04}},  // A, Z
      {0, {0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
      {7, {0x80, 0x01, 0x00, 0x00}, {0x07, 0x00, 0x81, 0x01, 0x00, 0x00}},    // G, H
      {1, {0xFE, 0xFF, 0xFF, 0x07}, {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x07}},    // A..Z
      {1, {0x01, 0x00, 0x00, 0xF8}, {0x01, 0x00, 0x01, 0x00, 0x00, 0x00}},    // '@', '[' .. '_'
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AccessBytes(AccessFromFlags(c.level, FlagSet::FromBytes(c.flag_set.data()))), c.expected);
  }
}

}  // namespace
}  // namespace bront
