/*
 * Pins the exit record to literal byte offsets, so that a shifted field fails here. The first test
 * goes field by field through the shared helpers, the second looks at the raw bytes of 32-bit
 * values and of a negative word, and the last copies a whole user in and out again.
 */
#include "formats/exit_info.h"

#include <gtest/gtest.h>

#include "formats/record_test_util.h"

namespace bront {
namespace {

using E = ExitInfo;

TEST(ExitInfoTest, FieldsSitWhereTheLayoutPutsThem) {
  ExpectStringAt<E>("LastCallerName", E::LastCallerName, 6, 35);
  ExpectStringAt<E>("LogStartDate", E::LogStartDate, 170, 8);
  ExpectStringAt<E>("LoginTime", E::LoginTime, 420, 5);
  ExpectStringAt<E>("LoginDate", E::LoginDate, 426, 8);
  ExpectStringAt<E>("MenuName", E::MenuName, 635, 8);
  ExpectWordAt<E>("BaudRate", E::BaudRate, 0);
  ExpectWordAt<E>("TimeLimit", E::TimeLimit, 435);
  ExpectWordAt<E>("UserIndex", E::UserIndex, 445);
  ExpectWordAt<E>("Word447", E::Word447, 447);
  ExpectWordAt<E>("Word449", E::Word449, 449);
  ExpectWordAt<E>("DownloadLimitK", E::DownloadLimitK, 451);
  ExpectByteAt<E>("Byte453", E::Byte453, 453);
  ExpectByteAt<E>("Byte454", E::Byte454, 454);
}

TEST(ExitInfoTest, LongsAndNegativeIndex) {
  ExitInfo e;
  // 12345 is 0x3039, stored low byte first as 39 30 00 00.
  e.Set(E::Long2, 12345);
  e.Set(E::LoginLevel, 50);
  e.Set(E::CreditLimit, 32000);
  // -1 is stored as 0xFFFF, so bytes 445 and 446 both read 0xFF.
  e.Set(E::UserIndex, -1);
  const struct {
    size_t offset;
    uint8_t bytes[4];
  } cases[] = {
      {2, {0x39, 0x30, 0, 0}}, {437, {50, 0, 0, 0}}, {441, {0x00, 0x7D, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_TRUE(std::equal(c.bytes, c.bytes + 4, e.bytes.begin() + c.offset)) << c.offset;
  EXPECT_EQ(e.bytes[445], 0xFF);
  EXPECT_EQ(e.bytes[446], 0xFF);
}

TEST(ExitInfoTest, EmbeddedUserCopiesBothWays) {
  QbbsUser user = FilledRecord<QbbsUser>();
  user.Set(QbbsUser::Credit, 777);
  ExitInfo e;
  SetExitUser(e, user);
  EXPECT_TRUE(std::equal(user.bytes.begin(), user.bytes.end(), e.bytes.begin() + 241));
  // Bytes 240 and 399 border the user block; they must stay zero, showing that the copy touched
  // neither neighbour.
  EXPECT_EQ(e.bytes[240], 0);
  EXPECT_EQ(e.bytes[399], 0);
  EXPECT_EQ(e.bytes[241 + 124], 0x09);  // 777 = 0x0309
  EXPECT_EQ(e.bytes[241 + 125], 0x03);
  EXPECT_EQ(ExitUser(e), user);
}

}  // namespace
}  // namespace bront
