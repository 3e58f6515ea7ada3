/*
 * Tests the limit editor at three depths: answer texts turned into numbers, one answer applied to
 * a filled table, and the whole dialogue run from scripted keys. The first two call plain
 * functions and need no console or file. The dialogue tests share a fixture that maps drive C: to
 * a temporary folder, then look at the finished screen, the exit code and SLK.DAT.
 */
#include "limits/limit_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/memory_renderer.h"
#include "display/screen.h"
#include "platform/dos_path.h"
#include "platform/keyboard.h"
#include "platform/testing_temp_folder.h"

namespace bront {
namespace {

TEST(TakeLimitAnswerTest, NonNumbersGiveLevelZeroAndTheDefaultLimit) {
  LimitAnswer a = TakeLimitAnswer("x", "", "many");
  EXPECT_EQ(a.lower, 0);
  EXPECT_EQ(a.upper, 0);
  EXPECT_EQ(a.limit, 850);
}

// "-5" and "99999" both parse, so they are clamped to the nearer end and do not fall back to 850.
// "$100" is hexadecimal, 1 * 256.
TEST(TakeLimitAnswerTest, LimitIsHeldToItsRange) {
  EXPECT_EQ(TakeLimitAnswer("1", "2", "-5").limit, 0);
  EXPECT_EQ(TakeLimitAnswer("1", "2", "99999").limit, 32767);
  EXPECT_EQ(TakeLimitAnswer("1", "2", "32767").limit, 32767);
  EXPECT_EQ(TakeLimitAnswer("1", "2", "$100").limit, 256);
}

// Levels are not clamped here, because ApplyLimitAnswer needs the real value to reject the range.
// Cut to 16 bits, 70000 would pass for 4464.
TEST(TakeLimitAnswerTest, LevelsKeepTheirTypedValue) {
  LimitAnswer a = TakeLimitAnswer("-3", "70000", "1");
  EXPECT_EQ(a.lower, -3);
  EXPECT_EQ(a.upper, 70000);
}

// The table after one answer, starting from 850 everywhere.
struct ApplyCase {
  const char* name;
  LimitAnswer answer;
  bool ends;
  int first_changed;  // -1: nothing changes
  int last_changed;
  int16_t value;
};

class ApplyLimitAnswerTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyLimitAnswerTest, ChangesOnlyTheRange) {
  const ApplyCase& c = GetParam();
  SlkTable table;
  table.Fill(850);
  EXPECT_EQ(ApplyLimitAnswer(c.answer, table), c.ends);
  for (int level = 0; level < 256; ++level) {
    // With first_changed at -1 this is false for every level, so all 256 must still hold 850.
    bool in_range = c.first_changed >= 0 && level >= c.first_changed && level <= c.last_changed;
    EXPECT_EQ(table.Limit(level), in_range ? c.value : 850) << c.name << " level " << level;
  }
}

// In "outside_16_bits" the levels are 65536 + 10 and 65536 + 20, which would hit 10 to 20 if cut
// to 16 bits. "reversed" passes the range check, but its loop runs zero times. "zero_one" shows
// that a single 0 does not end the dialogue.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyLimitAnswerTest,
    ::testing::Values(ApplyCase{"range", {10, 20, 300}, false, 10, 20, 300},
                      ApplyCase{"zero_zero_ends", {0, 0, 300}, true, -1, 0, 0},
                      ApplyCase{"zero_one", {0, 1, 77}, false, 0, 1, 77},
                      ApplyCase{"single_level", {255, 255, 5}, false, 255, 255, 5},
                      ApplyCase{"whole_table", {0, 255, 32767}, false, 0, 255, 32767},
                      ApplyCase{"limit_zero", {10, 20, 0}, false, -1, 0, 0},
                      ApplyCase{"upper_too_high", {10, 300, 100}, false, -1, 0, 0},
                      ApplyCase{"reversed", {20, 10, 100}, false, -1, 0, 0},
                      ApplyCase{"lower_negative", {-1, 10, 100}, false, -1, 0, 0},
                      ApplyCase{"lower_too_high", {256, 255, 100}, false, -1, 0, 0},
                      ApplyCase{"outside_16_bits", {65546, 65556, 100}, false, -1, 0, 0}),
    [](const ::testing::TestParamInfo<ApplyCase>& param_info) { return std::string(param_info.param.name); });

// The dialogue on a memory screen, with the temporary folder as drive C:.
class LimitDialogueTest : public ::testing::Test {
 protected:
  LimitDialogueTest() : cwd_(folder_.path()) {
    DriveTable drives;
    drives.SetDrive('C', folder_.path());
    SetDrives(drives);
  }
  // The drive table outlives the fixture, so the one built from the environment is put back for
  // later tests.
  ~LimitDialogueTest() override { SetDrives(DriveTable::FromEnvironment()); }

  // Keys that run out before the dialogue is over end it with a ProgramExit, whose code is
  // returned like an ordinary result. The console stays in a member so that Row can read the
  // screen afterwards.
  int Run(const std::string& keys) {
    console_ = std::make_unique<Console>(std::make_unique<MemoryRenderer>(), std::make_unique<ScriptedKeyboard>(keys));
    try {
      return RunLimitEditor(*console_);
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
  }
  // Rows count from 1 here, as in GotoXY, but from 0 in the screen.
  std::string Row(int row) const { return console_->screen().RowText(row - 1); }

  // Must stand before cwd_, which is constructed from its path and destroyed first.
  testing::TempFolder folder_;
  testing::ScopedCwd cwd_;
  std::unique_ptr<Console> console_;
};

TEST_F(LimitDialogueTest, QuestionsStandAtTheirScreenPositions) {
  // The keys cover one pass, so the second stops at its first question: row 5 is already cleared,
  // while rows 6 and 7 still show 20 and 300.
  ASSERT_EQ(Run("10\r20\r300\r"), kCtrlBreakExitCode);
  EXPECT_EQ(Row(1).rfind("SLK.DAT Does Not Exist... Using 850k As Default", 0), 0u) << Row(1);
  EXPECT_EQ(Row(2).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(Row(3).rfind("To Exit Program Enter 0 (zero) as Max And Min S/L", 0), 0u) << Row(3);
  // The second pass has cleared the answers of the first from rows 5 to 7 as it asked again.
  EXPECT_EQ(Row(5).rfind("    Enter Lower S/L value => ", 0), 0u) << Row(5);
  EXPECT_EQ(Row(6).rfind("    Enter Upper S/L value => 20", 0), 0u) << Row(6);
  EXPECT_EQ(Row(7).rfind("    Enter Max Daily Download K To Set (0 - 32767) => 300", 0), 0u) << Row(7);
  EXPECT_EQ(Row(5).find("10"), std::string::npos) << "row 5 was not cleared: " << Row(5);
  EXPECT_FALSE(std::filesystem::exists(folder_.Host("SLK.DAT")));
}

TEST_F(LimitDialogueTest, EachPassAsksAtTheSameRows) {
  // The last pass has its two zeros but no third answer, so ApplyLimitAnswer never sees them and
  // the dialogue does not end normally.
  ASSERT_EQ(Run("1\r2\r3\r44\r55\r66\r0\r0\r"), kCtrlBreakExitCode);
  // The text takes 4 + 25 + 1 = 30 columns of 80. Comparing the whole row would reveal a digit
  // left over from 44.
  EXPECT_EQ(Row(5), "    Enter Lower S/L value => 0" + std::string(80 - 30, ' '));
  EXPECT_EQ(Row(6), "    Enter Upper S/L value => 0" + std::string(80 - 30, ' '));
  // The third question of the last pass cleared the answer 66 before the input ended.
  const std::string third = "    Enter Max Daily Download K To Set (0 - 32767) => ";
  EXPECT_EQ(Row(7), third + std::string(80 - third.size(), ' '));
}

TEST_F(LimitDialogueTest, WritesTheTableAfterZeroZero) {
  // The final bare Enter answers the third question, which is asked even after 0/0.
  ASSERT_EQ(Run("10\r20\r300\r0\r0\r\r"), 0);
  std::string bytes = folder_.ReadFile("SLK.DAT");
  ASSERT_EQ(bytes.size(), 512u);
  for (int level = 0; level < 256; ++level) {
    // Low byte first: 300 is stored as 44, 1, and 44 + 1 * 256 gives 300 again.
    int value = static_cast<uint8_t>(bytes[2 * level]) | static_cast<uint8_t>(bytes[2 * level + 1]) << 8;
    EXPECT_EQ(value, level >= 10 && level <= 20 ? 300 : 850) << level;
  }
}

}  // namespace
}  // namespace bront
