/*
 * Checks the status record from three sides: where the fields lie, what they read from bytes typed
 * in by hand, and which bytes a write changes. One helper builds the hand-made record, and the
 * tests after it each start from a fresh one. Writes are judged by comparing the whole record with
 * a copy taken before, so damage outside the intended field shows as well.
 */
#include "formats/tag_status.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/record_test_util.h"

namespace bront {
namespace {

using S = TagStatus;

TEST(TagStatusTest, FieldsSitWhereTheLayoutPutsThem) {
  ExpectStringAt<S>("PathA", S::PathA, 0, 40);
  ExpectStringAt<S>("PathB", S::PathB, 41, 218);
  ExpectStringAt<S>("LastCaller", S::LastCaller, 260, 80);
  ExpectStringAt<S>("String341", S::String341, 341, 12);
  ExpectStringAt<S>("StartDate", S::StartDate, 363, 8);
  ExpectStringAt<S>("PathC", S::PathC, 762, 51);
  ExpectStringAt<S>("PathD", S::PathD, 814, 41);
  ExpectStringAt<S>("SystemName", S::SystemName, 858, 50);
  ExpectStringAt<S>("SysopName", S::SysopName, 909, 36);
  ExpectStringAt<S>("String946", S::String946, 946, 40);
  ExpectStringAt<S>("String987", S::String987, 987, 16);
  ExpectStringAt<S>("String1004", S::String1004, 1004, 20);
  // The capacity equals the largest length byte, so nothing is cut: the text fills bytes 1026 to
  // 1280.
  ExpectStringAt<S>("String1025", S::String1025, 1025, 255);

  ExpectByteAt<S>("Byte354", S::Byte354, 354);
  ExpectByteAt<S>("AutoFlagLetter", S::AutoFlagLetter, 356);
  ExpectByteAt<S>("AutoFlagMinLevel", S::AutoFlagMinLevel, 357);
  ExpectByteAt<S>("ModemIndex", S::ModemIndex, 761);
  ExpectByteAt<S>("Byte856", S::Byte856, 856);
  ExpectByteAt<S>("Byte857", S::Byte857, 857);
  ExpectByteAt<S>("NodeNumber", S::NodeNumber, 3628);
  ExpectByteAt<S>("MultiNode", S::MultiNode, 3636);
  ExpectByteAt<S>("Byte3660", S::Byte3660, 3660);

  const struct {
    const char* name;
    WordField field;
    size_t offset;
  } words[] = {
      {"Word3581", S::Word3581, 3581},   {"Word3583", S::Word3583, 3583},
      {"CallCount", S::CallCount, 3585}, {"PostsToday", S::PostsToday, 3587},
      {"Word3589", S::Word3589, 3589},   {"Word3591", S::Word3591, 3591},
      {"Word3593", S::Word3593, 3593},   {"Word3603", S::Word3603, 3603},
      {"Word3605", S::Word3605, 3605},   {"DownloadsToday", S::DownloadsToday, 3607},
  };
  for (const auto& w : words) ExpectWordAt<S>(w.name, w.field, w.offset);

  // The shared helpers probe bytes, words and strings only, so reals and the address have just
  // their offsets compared here; ReadsHandMadeBytes decodes three of these four.
  EXPECT_EQ(S::Real3545.offset, 3545u);
  EXPECT_EQ(S::Real3551.offset, 3551u);
  EXPECT_EQ(S::DownloadKToday.offset, 3557u);
  EXPECT_EQ(S::MainAddress.offset, 372u);
}

TEST(TagStatusTest, NoTwoFieldsShareAByte) {
  // The list is kept by hand: a new descriptor takes part in the overlap check only once it is
  // added here. Order does not matter, as the spans are sorted by their start.
  ExpectDisjoint(
      {
          SpanOf("PathA", S::PathA),           SpanOf("PathB", S::PathB),
          SpanOf("LastCaller", S::LastCaller), SpanOf("String341", S::String341),
          SpanOf("Byte354", S::Byte354),       SpanOf("AutoFlagLetter", S::AutoFlagLetter),
          SpanOf("AutoFlagMinLevel", S::AutoFlagMinLevel), SpanOf("StartDate", S::StartDate),
          SpanOf("MainAddress", S::MainAddress), SpanOf("ModemIndex", S::ModemIndex),
          SpanOf("PathC", S::PathC),           SpanOf("PathD", S::PathD),
          SpanOf("Byte856", S::Byte856),       SpanOf("Byte857", S::Byte857),
          SpanOf("SystemName", S::SystemName), SpanOf("SysopName", S::SysopName),
          SpanOf("String946", S::String946),   SpanOf("String987", S::String987),
          SpanOf("String1004", S::String1004), SpanOf("String1025", S::String1025),
          SpanOf("Real3545", S::Real3545),     SpanOf("Real3551", S::Real3551),
          SpanOf("DownloadKToday", S::DownloadKToday), SpanOf("Word3581", S::Word3581),
          SpanOf("Word3583", S::Word3583),     SpanOf("CallCount", S::CallCount),
          SpanOf("PostsToday", S::PostsToday), SpanOf("Word3589", S::Word3589),
          SpanOf("Word3591", S::Word3591),     SpanOf("Word3593", S::Word3593),
          SpanOf("Word3603", S::Word3603),     SpanOf("Word3605", S::Word3605),
          SpanOf("DownloadsToday", S::DownloadsToday), SpanOf("NodeNumber", S::NodeNumber),
          SpanOf("MultiNode", S::MultiNode),   SpanOf("Byte3660", S::Byte3660),
          SpanOf("LevelTime", S::LevelTime),   SpanOf("LevelRatio", S::LevelRatio),
      },
      S::kSize);
}

// A status record made by hand: filler everywhere, the fields below typed in.
TagStatus HandMadeStatus() {
  TagStatus s = FilledRecord<TagStatus>();
  PutCounted(s, 0, 5, "C:\\T\\");
  PutCounted(s, 260, 3, "BOB");
  PutCounted(s, 341, 200, std::string(12, 'p'));  // length byte beyond the room
  s.bytes[356] = 'K';
  s.bytes[357] = 20;
  PutCounted(s, 363, 8, "01-02-94");
  // Four words, low byte first: 1, 0x00FA = 250, 10 and 0.
  PutBytes(s, 372, {0x01, 0x00, 0xFA, 0x00, 0x0A, 0x00, 0x00, 0x00});
  s.bytes[761] = 2;
  PutCounted(s, 814, 7, "D:\\TAG\\");
  PutCounted(s, 858, 10, "THE CASTLE");
  PutCounted(s, 1025, 255, std::string(255, 'x'));
  // A Real48 holds its exponent, biased by 129, in the first byte, and the fraction without its
  // leading 1 in the rest, lowest byte first. 0x81 with no fraction is therefore 1.0.
  PutBytes(s, 3545, {0x81, 0, 0, 0, 0, 0});
  // Exponent 0x91 gives 2^16 = 65536. The top fraction bytes 0x08B8 = 2232 count in steps of 2 at
  // that scale, so the value is 65536 + 4464.
  PutBytes(s, 3557, {0x91, 0x00, 0x00, 0x00, 0xB8, 0x08});  // 70000
  PutBytes(s, 3583, {0xE8, 0x03});
  PutBytes(s, 3585, {0x39, 0x30});
  PutBytes(s, 3587, {0xFF, 0xFF});
  PutBytes(s, 3607, {0x0A, 0x00});
  s.bytes[3628] = 4;
  s.bytes[3636] = 1;
  PutBytes(s, 3685 + 2 * 10, {0x40, 0x9C});  // LevelTime[10] = 40000
  // The last entry of the table, at bytes 4195 and 4196.
  PutBytes(s, 3685 + 2 * 255, {0x3C, 0x00});
  PutBytes(s, 5733, {0x05, 0x00});           // LevelRatio[0] = 5
  PutBytes(s, 5733 + 2 * 255, {0x07, 0x01});
  return s;
}

TEST(TagStatusTest, ReadsHandMadeBytes) {
  const TagStatus s = HandMadeStatus();
  EXPECT_EQ(s.Get(S::PathA), "C:\\T\\");
  EXPECT_EQ(s.Get(S::LastCaller), "BOB");
  EXPECT_EQ(s.Get(S::String341), std::string(12, 'p'));
  EXPECT_EQ(s.Get(S::AutoFlagLetter), 'K');
  EXPECT_EQ(s.Get(S::AutoFlagMinLevel), 20);
  EXPECT_EQ(s.Get(S::StartDate), "01-02-94");
  EXPECT_EQ(s.Get(S::MainAddress), (NetAddress{1, 250, 10, 0}));
  EXPECT_EQ(s.Get(S::ModemIndex), 2);
  EXPECT_EQ(s.Get(S::PathD), "D:\\TAG\\");
  EXPECT_EQ(s.Get(S::SystemName), "THE CASTLE");
  EXPECT_EQ(s.Get(S::String1025), std::string(255, 'x'));
  EXPECT_EQ(s.Get(S::Real3545), 1.0);
  EXPECT_EQ(s.Get(S::DownloadKToday), 70000.0);
  EXPECT_EQ(s.Get(S::Word3583), 1000);
  EXPECT_EQ(s.Get(S::CallCount), 12345);
  EXPECT_EQ(s.Get(S::PostsToday), 65535);
  EXPECT_EQ(s.Get(S::DownloadsToday), 10);
  EXPECT_EQ(s.Get(S::NodeNumber), 4);
  EXPECT_EQ(s.Get(S::MultiNode), 1);
  // 40000 is above 32767, so this would come out negative if the table were read as signed words.
  EXPECT_EQ(LevelTime(s, 10), 40000);
  EXPECT_EQ(LevelTime(s, 255), 60);
  EXPECT_EQ(LevelRatio(s, 0), 5);
  // 0x0107 is 263; with both bytes non-zero, a swapped byte order would show.
  EXPECT_EQ(LevelRatio(s, 255), 263);
}

TEST(TagStatusTest, LevelOutsideTheTableReadsZeroAndWritesNothing) {
  TagStatus s = HandMadeStatus();
  const TagStatus before = s;
  EXPECT_EQ(LevelTime(s, -1), 0);
  EXPECT_EQ(LevelTime(s, 256), 0);
  EXPECT_EQ(LevelRatio(s, 256), 0);
  // Without the level check these would write at 3685 + 512 = 4197 and 5733 - 2 = 5731. Both lie
  // inside the record, so no bounds trap would fire and only the comparison of all bytes can
  // notice.
  SetLevelTime(s, 256, 1);
  SetLevelRatio(s, -1, 1);
  EXPECT_EQ(s, before);
  SetLevelTime(s, 0, 0x1234);
  SetLevelRatio(s, 255, 0xABCD);
  // Level 0 starts its table at 3685; level 255 of the other lies at 5733 + 510 = 6243. The low
  // byte comes first, so 0xAB is at 6244.
  EXPECT_EQ(DifferingOffsets(before, s), (std::vector<size_t>{3685, 3686, 6243, 6244}));
  EXPECT_EQ(s.bytes[3685], 0x34);
  EXPECT_EQ(s.bytes[6244], 0xAB);
}

TEST(TagStatusTest, DayTotalUpdateChangesOnlyItsTenBytes) {
  const TagStatus before = HandMadeStatus();
  TagStatus after = before;
  // The sum is computed as an int, 65535 + 1 = 65536, and the cast keeps its low 16 bits.
  after.Set(S::PostsToday, static_cast<uint16_t>(after.Get(S::PostsToday) + 1));  // wraps to 0
  after.Set(S::DownloadsToday, 11);
  after.Set(S::DownloadKToday, after.Get(S::DownloadKToday) + 1);

  // Six bytes of the real and two of each word may change, but fewer do: 3608 stays 0 and the real
  // changes only at 3560. Each difference is therefore looked up among the allowed offsets instead
  // of matching the two lists.
  std::vector<size_t> allowed;
  for (size_t i = 3557; i <= 3562; ++i) allowed.push_back(i);
  for (size_t i : {3587, 3588, 3607, 3608}) allowed.push_back(i);
  for (size_t offset : DifferingOffsets(before, after)) {
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), offset), allowed.end()) << offset;
  }
  // At exponent 2^16, adding 1 sets bit 23 of the 39-bit fraction, which is the top bit of the
  // fourth byte: 0x00 becomes 0x80.
  const uint8_t kb70001[6] = {0x91, 0x00, 0x00, 0x80, 0xB8, 0x08};
  EXPECT_TRUE(std::equal(kb70001, kb70001 + 6, after.bytes.begin() + 3557));
  EXPECT_EQ(after.bytes[3587], 0);
  EXPECT_EQ(after.bytes[3588], 0);
  EXPECT_EQ(after.bytes[3607], 11);
  EXPECT_EQ(after.bytes[3608], 0);
}

TEST(TagStatusTest, UntouchedRecordWritesBackIdentical) {
  const TagStatus before = HandMadeStatus();
  TagStatus copy;
  copy.bytes = before.bytes;
  // The name uses 10 of 50 characters, so this also checks that the filler behind the text
  // survives the write.
  copy.Set(S::SystemName, copy.Get(S::SystemName));
  copy.Set(S::CallCount, copy.Get(S::CallCount));
  // Holds only if encoding a decoded real gives back the same six bytes.
  copy.Set(S::DownloadKToday, copy.Get(S::DownloadKToday));
  EXPECT_EQ(copy, before);
}

}  // namespace
}  // namespace bront
