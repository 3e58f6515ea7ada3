/*
 * Checks the login texts and the exit record byte by byte against records built at fixed offsets.
 * Each record test starts from the fixture's standard inputs, changes one or two of them and calls
 * BuildExitInfo again.
 */
#include "doorprep/door_exit_info.h"

#include <gtest/gtest.h>

#include "doorprep/door_test_records.h"

namespace bront {
namespace {

using doorprep_test::ExpectedCallerRecord;
using doorprep_test::ExpectedExitInfo;
using doorprep_test::MakeCaller;
using doorprep_test::MakeStatus;
using doorprep_test::PutText;

TEST(LoginTextTest, TwoDigitsEach) {
  struct Case {
    LocalDateTime now;
    const char* time;
    const char* date;
  };
  // The year cases cover the turn to "00" and a year past 2099, where only the last two digits
  // remain.
  const Case cases[] = {
      {{1994, 3, 7, 9, 5, 59}, "09:05", "03/07/94"},
      {{2000, 12, 31, 23, 59, 0}, "23:59", "12/31/00"},
      {{2024, 1, 1, 0, 0, 0}, "00:00", "01/01/24"},
      {{2109, 10, 9, 12, 30, 0}, "12:30", "10/09/09"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoginTimeText(c.now), c.time);
    EXPECT_EQ(LoginDateText(c.now), c.date);
  }
}

// in_ points at the fixture's own members, so a test that edits caller_ or status_ changes what
// the next BuildExitInfo reads.
class BuildExitInfoTest : public ::testing::Test {
 protected:
  BuildExitInfoTest() {
    in_.status = &status_;
    in_.caller = &caller_;
    in_.user = &user_;
    in_.connect_rate = 2400;
    in_.time_limit = 60;
    in_.now = {2024, 5, 17, 14, 3, 0};
  }
  ExitInfo Expected(uint16_t baud, uint16_t limit_k) {
    ExitInfo e = ExpectedExitInfo(user_, baud, 60, limit_k);
    PutText(e, 420, "14:03");
    PutText(e, 426, "05/17/24");
    return e;
  }

  TagStatus status_ = MakeStatus();
  TagUser caller_ = MakeCaller();
  QbbsUser user_ = ExpectedCallerRecord(true);
  ExitInfoInputs in_;
};

TEST_F(BuildExitInfoTest, EveryByteWithoutDownloadTable) {
  const ExitInfo got = BuildExitInfo(in_);
  EXPECT_EQ(got.bytes, Expected(2400, 200).bytes);
}

TEST_F(BuildExitInfoTest, DownloadLimitFromTheTable) {
  SlkTable limits;
  // Two bytes per level, low byte first: level 20 starts at byte 40, and 0x012C is 300.
  limits.bytes[40] = 0x2C;  // level 20: 300
  limits.bytes[41] = 0x01;
  in_.limits = &limits;
  EXPECT_EQ(BuildExitInfo(in_).bytes, Expected(2400, 300).bytes);
}

TEST_F(BuildExitInfoTest, ConnectRateKeepsItsLowWord) {
  in_.connect_rate = 115200;  // 0x1C200
  EXPECT_EQ(BuildExitInfo(in_).bytes, Expected(0xC200, 200).bytes);
}

TEST_F(BuildExitInfoTest, CreditsBelowTheCapAndUserNumberZero) {
  // 0x2710 is 10000, below the cap of 32000, so the same two bytes must come out unchanged.
  caller_.bytes[484] = 0x10;  // Credits 10000
  caller_.bytes[485] = 0x27;
  caller_.bytes[464] = 0;     // UserNumber 0: index -1
  caller_.bytes[465] = 0;
  const ExitInfo got = BuildExitInfo(in_);
  EXPECT_EQ(got.bytes[441], 0x10);
  EXPECT_EQ(got.bytes[442], 0x27);
  EXPECT_EQ(got.bytes[445], 0xFF);
  EXPECT_EQ(got.bytes[446], 0xFF);
}

TEST_F(BuildExitInfoTest, LongLastCallerIsCutTo35) {
  PutText(status_, 260, std::string(60, 'N'));
  const ExitInfo got = BuildExitInfo(in_);
  // Byte 6 holds the length and the text fills 7 to 41; byte 42 must stay 0, which shows that the
  // cut name does not run on.
  EXPECT_EQ(got.bytes[6], 35);
  EXPECT_EQ(got.bytes[41], 'N');
  EXPECT_EQ(got.bytes[42], 0);
}

}  // namespace
}  // namespace bront
