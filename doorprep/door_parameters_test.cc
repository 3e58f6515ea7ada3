/*
 * Runs ReadDoorParameters, ExpandConnectRate and TimeLimitMinutes on tables of input texts and
 * compares the typed results. Args builds a full, valid parameter list, and a test then replaces
 * the one or two entries it is about. The directory tests also depend on the drive table set
 * through SetDrives, which lies outside the objects a test creates.
 */
#include "doorprep/door_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_path.h"

namespace bront {
namespace {

// Entry n of the list is parameter n + 1, so the speed is entry 7 and the options are entry 10.
// Record 5 and port 2 are valid, which leaves the speed alone to decide the result.
std::vector<std::string> Args(std::string speed, std::string qbbs = "C:\\QBBS", std::string options = "") {
  return {"2400", "60", "5", "first", "second", "1", "2", speed, qbbs, "c:\\tag", options};
}

TEST(ExpandConnectRateTest, ShortFormsAndOthers) {
  struct Case {
    int32_t given;
    int32_t used;
  };
  // Whole numbers are matched, not leading digits: 144 becomes 14400 while 1440 stays 1440.
  // Negative numbers are outside the table and pass through.
  const Case cases[] = {
      {12, 1200},   {120, 1200},  {24, 2400},   {240, 2400}, {48, 4800},   {480, 4800},
      {96, 9600},   {960, 9600},  {14, 14400},  {144, 14400}, {2400, 2400}, {38400, 38400},
      {0, 0},       {-24, -24},   {19200, 19200}, {1440, 1440},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandConnectRate(c.given), c.used) << c.given;
}

TEST(ReadDoorParametersTest, ConnectRateMustBeANumber) {
  struct Case {
    std::string text;
    bool ok;
    int32_t rate;
  };
  // Leading blanks are accepted, so "  96" is read as 96 and then expanded to 9600. 2147483647 is
  // the largest 32-bit value; one more is refused.
  const Case cases[] = {
      {"24", true, 2400},        {"2400", true, 2400},   {"38400", true, 38400}, {"  96", true, 9600},
      {"-5", true, -5},          {"fast", false, 0},     {"", false, 0},         {"24k", false, 0},
      {"2147483647", true, 2147483647}, {"2147483648", false, 0},
  };
  for (const Case& c : cases) {
    DoorParameters p;
    EXPECT_EQ(ReadDoorParameters(Args(c.text), &p), c.ok) << c.text;
    EXPECT_EQ(p.connect_rate_text, c.text);
    if (c.ok) {
      EXPECT_EQ(p.connect_rate, c.rate) << c.text;
    }
  }
}

TEST(ReadDoorParametersTest, MissingParametersReadAsEmpty) {
  DoorParameters p;
  // The result is false because parameter 8 is missing, yet the fields are filled and can be
  // checked.
  EXPECT_FALSE(ReadDoorParameters({"2400", "60"}, &p));
  EXPECT_EQ(p.baud_text, "2400");
  EXPECT_EQ(p.minutes_text, "60");
  EXPECT_FALSE(p.record_valid);
  EXPECT_EQ(p.com_port, 0);
  EXPECT_EQ(p.com_port_text, "");
  EXPECT_EQ(p.graphics_text, "");
  EXPECT_TRUE(p.graphics);  // anything but "0"
  EXPECT_FALSE(p.no_output);
  // Even an empty directory text gets its closing backslash.
  EXPECT_EQ(p.quick_bbs_dir, "\\");
  EXPECT_EQ(p.tag_dir, "\\");
}

TEST(ReadDoorParametersTest, TextsAndSwitches) {
  DoorParameters p;
  // The option is found inside other letters and in mixed case.
  ASSERT_TRUE(ReadDoorParameters(Args("24", "c:\\qbbs", "xnoOUTx"), &p));
  EXPECT_EQ(p.baud_text, "2400");
  EXPECT_EQ(p.record_number, 5);
  EXPECT_EQ(p.word4, "FIRST");
  EXPECT_EQ(p.word5, "SECOND");
  EXPECT_EQ(p.graphics_text, "1");
  EXPECT_TRUE(p.graphics);
  EXPECT_EQ(p.com_port, 2);
  EXPECT_EQ(p.com_port_text, "2");
  EXPECT_EQ(p.quick_bbs_dir, "C:\\QBBS\\");
  EXPECT_EQ(p.tag_dir, "C:\\TAG\\");
  EXPECT_TRUE(p.no_output);

  // Reusing p is fine: a call assigns every field anew, so nothing is left from the one before.
  std::vector<std::string> args = Args("24", "C:\\QBBS\\", "noout");
  args[5] = "0";
  ASSERT_TRUE(ReadDoorParameters(args, &p));
  EXPECT_FALSE(p.graphics);
  EXPECT_EQ(p.quick_bbs_dir, "C:\\QBBS\\");
  EXPECT_TRUE(p.no_output);

  args[10] = "NOOU T";
  ASSERT_TRUE(ReadDoorParameters(args, &p));
  EXPECT_FALSE(p.no_output);
}

TEST(ReadDoorParametersTest, HostDirectoriesTakeTheirDosForm) {
  DriveTable table;
  // With /srv/board as the root of D:, the host path /srv/board/qbbs turns into D:\QBBS\.
  table.SetDrive('D', "/srv/board");
  SetDrives(table);
  DoorParameters p;
  std::vector<std::string> args = Args("24", "/srv/board/qbbs");
  args[9] = "/srv/board/Tag/";
  ASSERT_TRUE(ReadDoorParameters(args, &p));
  EXPECT_EQ(p.quick_bbs_dir, "D:\\QBBS\\");
  EXPECT_EQ(p.tag_dir, "D:\\TAG\\");
  SetDrives(DriveTable::FromEnvironment());
}

TEST(ReadDoorParametersTest, NumbersOfRecordAndPort) {
  struct Case {
    std::string text;
    bool record_valid;  // parameter 3 names a caller's record
    int16_t record;     // which one, when it does
    int16_t port;       // the same text as parameter 7
  };
  const Case cases[] = {
      {"7", true, 7, 7},     {" 3", true, 3, 3},     {"32767", true, 32767, 32767},
      // Record 0 is the template; text names no record; a local call.
      {"0", false, 0, 0},    {"abc", false, 0, 0},   {"", false, 0, 0},
      {"-2", false, 0, -2},
      // Too large for 16 bits: no record, a local call; never wrapped round
      // to a small number.
      {"65537", false, 0, 0}, {"65536", false, 0, 0}, {"-40000", false, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = Args("24");
    args[2] = c.text;
    args[6] = c.text;
    DoorParameters p;
    ASSERT_TRUE(ReadDoorParameters(args, &p));
    EXPECT_EQ(p.record_valid, c.record_valid) << c.text;
    EXPECT_EQ(p.record_text, c.text);
    // A refused record is stored as -1, not as the 0 in the table, so the number is compared only
    // for valid ones.
    if (c.record_valid) {
      EXPECT_EQ(p.record_number, c.record) << c.text;
    }
    EXPECT_EQ(p.com_port, c.port) << c.text;
    EXPECT_EQ(p.com_port_text, c.text);
  }
}

TEST(TimeLimitMinutesTest, ModuloSignedAndPositive) {
  struct Case {
    std::string text;
    uint16_t minutes;
  };
  // 40000 - 65536 is -25536, made positive 25536. -65566 leaves the low word 65506, which is -30
  // as a signed value and gives 30. 4294967297 would wrap to 1, but it is refused first and gives
  // 2.
  const Case cases[] = {
      {"60", 60},     {"0", 2},      {"text", 2},   {"", 2},        {"-30", 30},    {"1", 1},
      {"65536", 2},   {"65537", 1},  {"65535", 1},  {"32767", 32767}, {"32768", 32768},
      {"40000", 25536}, {"-65566", 30},
      // The speed's number range: what does not fit 32 bits is no number.
      {"2147483647", 1}, {"-2147483648", 2}, {"2147483648", 2}, {"4294967297", 2}, {"-2147483649", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeLimitMinutes(c.text), c.minutes) << c.text;
}

}  // namespace
}  // namespace bront
