/*
 * Fixes the note's layout byte by byte, then shows that a change to its signature or version makes
 * it unrecognised.
 */
#include "formats/door_base.h"

#include <gtest/gtest.h>

#include <string>

namespace bront {
namespace {

TEST(DoorBase, BytesOfANote) {
  QbbsUser given;
  given.Set(QbbsUser::Name, "JOHN Q PUBLIC");
  given.Set(QbbsUser::MsgsPosted, 0x0102);
  given.Set(QbbsUser::DownloadCount, 0x0304);
  given.Set(QbbsUser::DownloadKTotal, 0xFFFE);
  given.Set(QbbsUser::Credit, 32000);
  given.Set(QbbsUser::Pending, 7);
  const DoorBase base = MakeDoorBase(-2, given);
  std::string expected = "DBAS";
  // The explicit length keeps the zero byte, which would otherwise end the literal. Version 1 and
  // a zero byte are followed by -2 as FE FF.
  expected += std::string("\x01\x00\xFE\xFF", 4);
  expected += '\x0D';
  expected += "JOHN Q PUBLIC";
  expected += std::string(35 - 13, '\0');
  // Five words, low byte first: 32000 is 0x7D00 and so stands as 00 7D.
  expected += std::string("\x02\x01\x04\x03\xFE\xFF\x00\x7D\x07\x00", 10);
  expected += std::string(10, '\0');
  ASSERT_EQ(expected.size(), DoorBase::kSize);
  EXPECT_EQ(std::string(base.bytes.begin(), base.bytes.end()), expected);
  EXPECT_TRUE(IsDoorBase(base));
}

TEST(DoorBase, OnlyItsSignatureAndVersionAreANote) {
  const DoorBase good = MakeDoorBase(1, QbbsUser{});
  struct Case {
    const char* name;
    size_t offset;
    uint8_t value;
  };
  // Each case alters one byte of a good note, so a failure points to that byte's check.
  for (const Case& c : {Case{"zeros in the signature", 0, 0}, Case{"another signature", 3, 'T'},
                        Case{"version 0", 4, 0}, Case{"version 2", 4, 2}}) {
    DoorBase changed = good;
    changed.bytes[c.offset] = c.value;
    EXPECT_FALSE(IsDoorBase(changed)) << c.name;
  }
  EXPECT_FALSE(IsDoorBase(DoorBase{}));
}

}  // namespace
}  // namespace bront
