/*
 * Pins the byte layout of the user record and checks reading and writing through it. The first
 * three tests compare the declared fields with offsets typed here by hand and check that no two
 * overlap. The others start from one record built from raw offsets and bytes rather than through
 * the fields, so a wrong field cannot hide behind its own writing. They decode that record, change
 * some fields and look at the bytes that result.
 */
#include "formats/tag_user.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/record_test_util.h"

namespace bront {
namespace {

using U = TagUser;

// A string field takes a length byte plus its capacity: Handle covers bytes 0 to 36, so RealName
// starts at 37. A field moved in the header fails here until this table is changed too.
TEST(TagUserTest, StringsSitWhereTheLayoutPutsThem) {
  const struct {
    const char* name;
    StringField field;
    size_t offset, capacity;
  } cases[] = {
      {"Handle", U::Handle, 0, 36},         {"RealName", U::RealName, 37, 36},
      {"String74", U::String74, 74, 30},    {"String105", U::String105, 105, 30},
      {"CityState", U::CityState, 136, 30}, {"String167", U::String167, 167, 30},
      {"Password", U::Password, 202, 16},   {"HomePhone", U::HomePhone, 219, 12},
      {"String232", U::String232, 232, 10}, {"DataPhone", U::DataPhone, 243, 12},
      {"String256", U::String256, 256, 40}, {"String297", U::String297, 297, 40},
      {"String338", U::String338, 338, 40},
  };
  for (const auto& c : cases) ExpectStringAt<U>(c.name, c.field, c.offset, c.capacity);
}

// Each table holds one field type, since its struct names that type; a field of another kind needs
// a table or a line of its own.
TEST(TagUserTest, NumbersSitWhereTheLayoutPutsThem) {
  const struct {
    const char* name;
    WordField field;
    size_t offset;
  } words[] = {
      {"LastOnDate", U::LastOnDate, 198}, {"LastOnTime", U::LastOnTime, 200},
      {"Date379", U::Date379, 379},       {"Date381", U::Date381, 381},
      {"Posts", U::Posts, 468},           {"Calls", U::Calls, 472},
      {"Uploads", U::Uploads, 474},       {"Downloads", U::Downloads, 476},
      {"Word480", U::Word480, 480},       {"MinutesUsed", U::MinutesUsed, 482},
      {"Credits", U::Credits, 484},       {"Debits", U::Debits, 486},
      {"Word488", U::Word488, 488},       {"Word490", U::Word490, 490},
      {"Date492", U::Date492, 492},       {"Date516", U::Date516, 516},
      {"Date518", U::Date518, 518},       {"Word578", U::Word578, 578},
  };
  for (const auto& w : words) ExpectWordAt<U>(w.name, w.field, w.offset);
  ExpectWordAt<U>("UserNumber", U::UserNumber, 464);

  const struct {
    const char* name;
    ByteField field;
    size_t offset;
  } bytes[] = {
      {"SecLevel", U::SecLevel, 497}, {"Byte498", U::Byte498, 498},         {"Byte499", U::Byte499, 499},
      {"Byte500", U::Byte500, 500},   {"ScreenLines", U::ScreenLines, 501}, {"Byte502", U::Byte502, 502},
  };
  for (const auto& b : bytes) ExpectByteAt<U>(b.name, b.field, b.offset);
  const struct {
    const char* name;
    CharField field;
    size_t offset;
  } chars[] = {
      {"Char391", U::Char391, 391}, {"Char392", U::Char392, 392}, {"Char393", U::Char393, 393},
      {"Char394", U::Char394, 394}, {"Gender", U::Gender, 504},
  };
  for (const auto& c : chars) ExpectByteAt<U>(c.name, c.field, c.offset);

  // For these kinds just the declared offset is compared; how such bytes are read is covered by
  // the hand-made record below. The block's 20 bytes must hold both colour sets of ten.
  EXPECT_EQ(U::Real446.offset, 446u);
  EXPECT_EQ(U::UploadK.offset, 452u);
  EXPECT_EQ(U::DownloadK.offset, 458u);
  EXPECT_EQ(U::AccessFlags.offset, 509u);
  EXPECT_EQ(U::Options.offset, 513u);
  EXPECT_EQ(U::ColourSets.offset, 549u);
  EXPECT_EQ(U::ColourSets.size, 20u);
}

// Catches an offset or capacity that runs into a neighbour: with a capacity of 37, Handle would
// reach byte 37 and meet RealName. The list is typed by hand, so a new field is compared only once
// it is added here.
TEST(TagUserTest, NoTwoFieldsShareAByte) {
  ExpectDisjoint(
      {
          SpanOf("Handle", U::Handle),       SpanOf("RealName", U::RealName),
          SpanOf("String74", U::String74),   SpanOf("String105", U::String105),
          SpanOf("CityState", U::CityState), SpanOf("String167", U::String167),
          SpanOf("LastOnDate", U::LastOnDate), SpanOf("LastOnTime", U::LastOnTime),
          SpanOf("Password", U::Password),   SpanOf("HomePhone", U::HomePhone),
          SpanOf("String232", U::String232), SpanOf("DataPhone", U::DataPhone),
          SpanOf("String256", U::String256), SpanOf("String297", U::String297),
          SpanOf("String338", U::String338), SpanOf("Date379", U::Date379),
          SpanOf("Date381", U::Date381),     SpanOf("Char391", U::Char391),
          SpanOf("Char392", U::Char392),     SpanOf("Char393", U::Char393),
          SpanOf("Char394", U::Char394),     SpanOf("Real446", U::Real446),
          SpanOf("UploadK", U::UploadK),     SpanOf("DownloadK", U::DownloadK),
          SpanOf("UserNumber", U::UserNumber), SpanOf("Posts", U::Posts),
          SpanOf("Calls", U::Calls),         SpanOf("Uploads", U::Uploads),
          SpanOf("Downloads", U::Downloads), SpanOf("Word480", U::Word480),
          SpanOf("MinutesUsed", U::MinutesUsed), SpanOf("Credits", U::Credits),
          SpanOf("Debits", U::Debits),       SpanOf("Word488", U::Word488),
          SpanOf("Word490", U::Word490),     SpanOf("Date492", U::Date492),
          SpanOf("SecLevel", U::SecLevel),   SpanOf("Byte498", U::Byte498),
          SpanOf("Byte499", U::Byte499),     SpanOf("Byte500", U::Byte500),
          SpanOf("ScreenLines", U::ScreenLines), SpanOf("Byte502", U::Byte502),
          SpanOf("Gender", U::Gender),       SpanOf("AccessFlags", U::AccessFlags),
          SpanOf("Options", U::Options),     SpanOf("Date516", U::Date516),
          SpanOf("Date518", U::Date518),     SpanOf("ColourSets", U::ColourSets),
          SpanOf("Word578", U::Word578),
      },
      U::kSize);
}

// A user record made by hand: filler everywhere, the fields below typed in.
TagUser HandMadeUser() {
  // Bytes not set below keep the filler, so tests should expect values only from fields written
  // here.
  TagUser u = FilledRecord<TagUser>();
  // A reader that believed the 40 would go on into bytes 37 to 40, which are RealName's length
  // byte and its first three letters.
  PutCounted(u, 0, 40, std::string(36, 'h'));  // length byte beyond the field
  PutCounted(u, 37, 13, "JOHN Q PUBLIC");
  PutCounted(u, 136, 15, "SPRINGFIELD, IL");
  // The low byte comes first, giving 0xBC67: day 7 in the low five bits, month 3 in the next four,
  // and 94 in the top seven, counted from 1900.
  PutBytes(u, 198, {0x67, 0xBC});  // 03-07-1994
  // 0x48A3 has 3 in the low five bits, in steps of two seconds, then 5 minutes in six bits and 9
  // hours in the top five.
  PutBytes(u, 200, {0xA3, 0x48});  // 09:05:06
  // The first byte is the exponent plus 129 and the last holds the top of the fraction: 2^8 * (1 +
  // 22/128) = 300.
  PutBytes(u, 452, {0x89, 0, 0, 0, 0, 0x16});          // 300
  PutBytes(u, 458, {0x8B, 0x00, 0x00, 0x00, 0x50, 0x1A});  // 1234.5
  PutBytes(u, 464, {0x07, 0x00});
  PutBytes(u, 468, {0x10, 0x00});
  PutBytes(u, 476, {0x20, 0x00});
  PutBytes(u, 484, {0x00, 0x7D});  // 32000
  PutBytes(u, 486, {0x05, 0x00});
  u.bytes[497] = 50;
  u.bytes[504] = 'F';
  // A letter's number, with A as 1, picks the bit: A is bit 1 of the first byte, and Z, number 26,
  // is bit 2 of the fourth.
  PutBytes(u, 509, {0x02, 0x00, 0x00, 0x04});  // A and Z
  // Options count from bit 0 of the first byte, so 16 and 23 are the lowest and highest bits of
  // the third, together 0x81.
  PutBytes(u, 513, {0x02, 0x00, 0x81});        // options 1, 16 and 23
  // Each colour byte is 0x10 plus its index, so a wrong index shows in the value: set 1, code 0 is
  // index 10, 0x1A.
  for (size_t i = 0; i < 20; ++i) u.bytes[549 + i] = static_cast<uint8_t>(0x10 + i);
  return u;
}

TEST(TagUserTest, ReadsHandMadeBytes) {
  const TagUser u = HandMadeUser();
  EXPECT_EQ(u.Get(U::Handle), std::string(36, 'h'));  // whole field, not into RealName
  EXPECT_EQ(u.Get(U::RealName), "JOHN Q PUBLIC");
  EXPECT_EQ(u.Get(U::CityState), "SPRINGFIELD, IL");
  const TagDate date = TagDate::FromWord(u.Get(U::LastOnDate));
  EXPECT_EQ(date.year, 1994);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.day, 7);
  EXPECT_EQ(DosTime::FromWord(u.Get(U::LastOnTime)).second, 6);
  EXPECT_EQ(u.Get(U::UploadK), 300.0);
  EXPECT_EQ(u.Get(U::DownloadK), 1234.5);
  EXPECT_EQ(u.Get(U::UserNumber), 7);
  EXPECT_EQ(u.Get(U::Posts), 16);
  EXPECT_EQ(u.Get(U::Downloads), 32);
  EXPECT_EQ(u.Get(U::Credits), 32000);
  EXPECT_EQ(u.Get(U::Debits), 5);
  EXPECT_EQ(u.Get(U::SecLevel), 50);
  EXPECT_EQ(u.Get(U::Gender), 'F');
  const FlagSet flags = u.Get(U::AccessFlags);
  EXPECT_TRUE(flags.Has('A'));
  EXPECT_TRUE(flags.Has('Z'));
  EXPECT_FALSE(flags.Has('B'));
  const OptionSet options = u.Get(U::Options);
  EXPECT_TRUE(options.Has(1));
  EXPECT_TRUE(options.Has(16));
  EXPECT_TRUE(options.Has(23));
  EXPECT_FALSE(options.Has(0));
  EXPECT_EQ(ColourAttribute(u, 0, 0), 0x10);
  EXPECT_EQ(ColourAttribute(u, 1, 0), 0x1A);
  EXPECT_EQ(ColourAttribute(u, 1, 9), 0x23);
  // Without the range check these three would read outside the 20 bytes: at index 20, 20 and -7.
  EXPECT_EQ(ColourAttribute(u, 2, 0), 0);
  EXPECT_EQ(ColourAttribute(u, 1, 10), 0);
  EXPECT_EQ(ColourAttribute(u, -1, 3), 0);
}

// Compares whole records, so a write that spills into a neighbouring field or a gap is caught as
// well as one that misses its place.
TEST(TagUserTest, WriteBackChangesOnlyTheSetFields) {
  const TagUser before = HandMadeUser();
  TagUser after = before;
  // A number counts as different only in the bytes that change: Posts goes from 16 to 17 in its
  // low byte, while Credits goes from 0x7D00 to 0x0064 in both.
  after.Set(U::DownloadK, 99.75);
  after.Set(U::Posts, 17);
  after.Set(U::Downloads, 33);
  after.Set(U::Credits, 100);
  after.Set(U::Debits, 6);

  // 99.75 = 87 00 00 00 80 47 against 1234.5 = 8B 00 00 00 50 1A: bytes 459..461 agree.
  const std::vector<size_t> expected = {458, 462, 463, 468, 476, 484, 485, 486};
  EXPECT_EQ(DifferingOffsets(before, after), expected);
  const uint8_t kb[6] = {0x87, 0x00, 0x00, 0x00, 0x80, 0x47};
  EXPECT_TRUE(std::equal(kb, kb + 6, after.bytes.begin() + 458));
  EXPECT_EQ(after.bytes[484], 100);
  EXPECT_EQ(after.bytes[485], 0);
}

// The whole set is read, changed and written back, so A and Z must survive. H is number 8, which
// is bit 0 of the second byte.
TEST(TagUserTest, AddedLetterLandsInItsBit) {
  TagUser u = HandMadeUser();
  FlagSet flags = u.Get(U::AccessFlags);
  flags.Add('H');
  u.Set(U::AccessFlags, flags);
  EXPECT_EQ(u.bytes[509], 0x02);
  EXPECT_EQ(u.bytes[510], 0x01);
  EXPECT_EQ(u.bytes[512], 0x04);
}

}  // namespace
}  // namespace bront
