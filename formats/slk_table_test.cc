/*
 * Checks the level table against bytes typed in by hand, so that the offset (twice the level), the
 * byte order and the sign are tested apart from the code that writes them. Filler around the
 * entries makes a stray write show.
 */
#include "formats/slk_table.h"

#include <gtest/gtest.h>

#include "formats/record_test_util.h"

namespace bront {
namespace {

TEST(SlkTableTest, EntriesAreSignedWordsByLevel) {
  SlkTable t = FilledRecord<SlkTable>();
  PutBytes(t, 20, {0x2C, 0x01});   // level 10: 300
  PutBytes(t, 0, {0x52, 0x03});    // level 0: 850
  PutBytes(t, 510, {0x00, 0x80});  // level 255: -32768
  PutBytes(t, 100, {0x40, 0x9C});  // level 50: 40000 as stored, read signed
  EXPECT_EQ(t.Limit(10), 300);
  EXPECT_EQ(t.Limit(0), 850);
  EXPECT_EQ(t.Limit(255), -32768);
  // 0x9C40 is 40000, and 40000 - 65536 = -25536.
  EXPECT_EQ(t.Limit(50), -25536);
  EXPECT_EQ(t.Limit(256), 0);
  EXPECT_EQ(t.Limit(-1), 0);
}

TEST(SlkTableTest, SetLimitWritesOneEntry) {
  SlkTable t = FilledRecord<SlkTable>();
  const SlkTable before = t;
  t.SetLimit(10, 300);
  EXPECT_EQ(DifferingOffsets(before, t), (std::vector<size_t>{20, 21}));
  EXPECT_EQ(t.bytes[20], 0x2C);
  EXPECT_EQ(t.bytes[21], 0x01);
  t.SetLimit(256, 1);
  t.SetLimit(-1, 1);
  // Still just the two bytes of level 10.
  EXPECT_EQ(DifferingOffsets(before, t).size(), 2u);
}

TEST(SlkTableTest, FillSetsEveryLevel) {
  SlkTable t = FilledRecord<SlkTable>();
  t.Fill(850);
  for (size_t i = 0; i < SlkTable::kSize; i += 2) {
    EXPECT_EQ(t.bytes[i], 0x52) << i;
    EXPECT_EQ(t.bytes[i + 1], 0x03) << i;
  }
}

}  // namespace
}  // namespace bront
