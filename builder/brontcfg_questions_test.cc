// brontcfg's two directory questions, answered through standard input as a
// sysop would type them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/brontcfg_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/test_board.h"

namespace bront {
namespace {

using fixture::RunBuilder;
using fixture::TextAt;

// Matched to the last space: a test that appends an answer to the prompt expects the echo directly
// behind it.
constexpr const char* kStatusPrompt = "Please Enter Path To STATUS.DAT =-> ";
constexpr const char* kHudsonPrompt = "Please Enter Path To Your Hudson Message Base =-> ";

// Counts occurrences that do not overlap, as each search resumes behind the last match. `part`
// must not be empty: an empty one is found again at the same place and the loop would not end.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// GoogleTest builds a new fixture object, and so a new board, for each test. Runs within one test
// share that board and see the files earlier runs left there.
class QuestionsTest : public ::testing::Test {
 protected:
  // The basic board has no QUICKCFG.DAT, so one found later comes from a run of brontcfg.
  void SetUp() override { fixture::WriteBasicBoard(board); }

  // The Hudson base directory QUICKCFG.DAT records, as the run stored it.
  std::string StoredHudsonDir() const { return TextAt(board.Read("QBBS\\QUICKCFG.DAT"), 822); }

  // Does not stop the test on a miss; the whole screen goes into the failure message.
  void ExpectShown(const test::RunResult& run, const std::string& text) const {
    EXPECT_NE(run.out.find(text), std::string::npos) << "missing: " << text << "\n--- screen:\n" << run.out;
  }

  test::TestBoard board;
};

TEST_F(QuestionsTest, LowerCaseAnswersWithoutBackslashAreTakenUpperCased) {
  const test::RunResult run = RunBuilder(board, {}, "c:\\tag\nc:\\qbbs\\msg\n");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  // The echo keeps the case as typed; the upper-casing and the closing backslash show in the
  // stored directory below.
  ExpectShown(run, std::string(kStatusPrompt) + "c:\\tag");
  ExpectShown(run, std::string(kHudsonPrompt) + "c:\\qbbs\\msg");
  EXPECT_EQ(StoredHudsonDir(), "C:\\QBBS\\MSG\\");
}

TEST_F(QuestionsTest, WrongAnswersAreReportedAndAskedAgain) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> shown;
    // A rejected answer costs one more prompt, so one wrong and one right answer make 2. A
    // rejected parameter leads to the first prompt for that path, and an accepted one leaves its
    // question out, hence 0 in the last case.
    size_t status_prompts;
    size_t hudson_prompts;
  };
  const std::vector<Case> cases = {
      {"an empty STATUS.DAT answer", {}, "\nc:\\tag\\\nc:\\qbbs\\msg\\\n",
       {"Please Enter  A Path To STATUS.DAT .. And I Know It Ain't BLANK!"}, 2, 1},
      {"a directory that does not exist", {}, "c:\\nothere\nc:\\tag\nc:\\qbbs\\msg\n",
       {"C:\\NOTHERE\\ Is an Invalid Directory Please Try Again!"}, 2, 1},
      {"a directory without STATUS.DAT", {}, "c:\\qbbs\nc:\\tag\nc:\\qbbs\\msg\n",
       {"C:\\QBBS\\ Does Not Contain STATUS.DAT..Check and Try Again!"}, 2, 1},
      {"an empty Hudson answer", {}, "c:\\tag\n\nc:\\qbbs\\msg\n",
       {"Please Enter Path To Hudson Base And I Know It Ain't BLANK!",
        "Please Check Path For MsgInfo.Dat And Try Again.."}, 1, 2},
      {"a Hudson directory that does not exist", {}, "c:\\tag\nc:\\qbbs\\gone\\\nc:\\qbbs\\msg\n",
       {"C:\\QBBS\\GONE\\ Is an Invalid Directory Please Try Again!"}, 1, 2},
      {"a Hudson directory without MSGINFO.BBS", {}, "c:\\tag\nc:\\tag\nc:\\qbbs\\msg\n",
       {"C:\\TAG\\ Does Not Contain Hudson Base Files..Check and Try Again!"}, 1, 2},
      {"wrong parameters", {"c:\\qbbs", "c:\\nowhere"}, "c:\\tag\nc:\\qbbs\\msg\n",
       {"C:\\QBBS\\ Does Not Contain STATUS.DAT..Check and Try Again!",
        "C:\\NOWHERE\\ Is an Invalid Directory Please Try Again!"}, 1, 1},
      {"a right first parameter alone", {"c:\\tag"}, "c:\\qbbs\\msg\n", {}, 0, 1},
  };
  for (const Case& c : cases) {
    const test::RunResult run = RunBuilder(board, c.args, c.input);
    EXPECT_EQ(run.exit_code, 0) << c.name << "\n" << run.out;
    for (const std::string& text : c.shown) {
      EXPECT_NE(run.out.find(text), std::string::npos) << c.name << ": " << text << "\n" << run.out;
    }
    EXPECT_EQ(Count(run.out, kStatusPrompt), c.status_prompts) << c.name;
    EXPECT_EQ(Count(run.out, kHudsonPrompt), c.hudson_prompts) << c.name;
    EXPECT_EQ(StoredHudsonDir(), "C:\\QBBS\\MSG\\") << c.name;
  }
}

TEST_F(QuestionsTest, BackspaceRemovesTheLastCharacterAndNulIsIgnored) {
  // The first line comes out as c:\tag, the x being erased before the g; the second as
  // c:\qbbs\msg, with the NUL dropped and the extra g erased. The character after \0 must not be
  // an octal digit, or it would become part of the escape.
  constexpr char kTyped[] = "c:\\tax\bg\nc:\\q\0bbs\\msgg\b\n";
  // The length is given because the string would otherwise end at the NUL inside; the 1 taken off
  // is the literal's own terminator.
  const test::RunResult run = RunBuilder(board, {}, std::string(kTyped, sizeof kTyped - 1));
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(StoredHudsonDir(), "C:\\QBBS\\MSG\\");
}

// Both backspaces arrive before any character, and the answer after them must still be read as
// c:\tag.
TEST_F(QuestionsTest, BackspaceOnAnEmptyLineChangesNothing) {
  const test::RunResult run = RunBuilder(board, {}, "\b\bc:\\tag\nc:\\qbbs\\msg\n");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(StoredHudsonDir(), "C:\\QBBS\\MSG\\");
}

TEST_F(QuestionsTest, HostPathsAreTakenThroughTheDriveTable) {
  // One path goes without a closing slash and one with it; both must end up in the DOS form that
  // QUICKCFG.DAT holds.
  const test::RunResult typed = RunBuilder(board, {}, board.Host("TAG") + "\n" + board.Host("QBBS/MSG") + "/\n");
  EXPECT_EQ(typed.exit_code, 0) << typed.out;
  EXPECT_EQ(StoredHudsonDir(), "C:\\QBBS\\MSG\\");

  // The same host paths as parameters, with no input to fall back on: a question would meet the
  // end of input.
  const test::RunResult given = RunBuilder(board, {board.Host("TAG"), board.Host("QBBS/MSG")});
  EXPECT_EQ(given.exit_code, 0) << given.out;
  EXPECT_EQ(given.out.find(kStatusPrompt), std::string::npos);
  EXPECT_EQ(StoredHudsonDir(), "C:\\QBBS\\MSG\\");
}

// D: is mapped to a second board to which nothing is written. Its root is reported as an invalid
// directory, not as one lacking STATUS.DAT, and the typed answers then complete the run.
TEST_F(QuestionsTest, AnEmptyRootDirectoryCountsAsMissing) {
  test::TestBoard empty_drive;
  const test::RunResult run =
      RunBuilder(board, {"D:\\"}, "c:\\tag\nc:\\qbbs\\msg\n", {"BRONT_DRIVE_D=" + empty_drive.root()});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  ExpectShown(run, "D:\\ Is an Invalid Directory Please Try Again!");
}

// Unfinished text does not count as an answer, and wrong answers do not change the outcome: the
// last case is refused twice, then meets the end of input at the third prompt. The exit code is
// 211 each time.
TEST_F(QuestionsTest, InputEndingAtAQuestionEndsAsCtrlBreak) {
  struct Case {
    std::string name;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"nothing typed", ""},
      {"a line without Enter", "c:\\ta"},
      {"input ending at the Hudson question", "c:\\tag\n"},
      {"only wrong answers", "c:\\nothere\n\n"},
  };
  for (const Case& c : cases) {
    const test::RunResult run = RunBuilder(board, {}, c.input);
    EXPECT_EQ(run.exit_code, 211) << c.name << "\n" << run.out;
    EXPECT_NE(run.out.find("Abnormal Shut Down Occured... User Pressed CTRL+Break!"), std::string::npos)
        << c.name << "\n" << run.out;
    // Both answers are needed before QUICKCFG.DAT is written, so even the case with a good first
    // answer leaves none.
    EXPECT_FALSE(board.Exists("QBBS\\QUICKCFG.DAT")) << c.name;
  }
}

// Both parameters are valid here, which leaves the current directory as the cause of the refusal.
// RunProgram is called directly because RunBuilder places the current directory inside the board.
TEST_F(QuestionsTest, ACurrentDirectoryOnNoDriveIsRefused) {
  test::TestBoard elsewhere;
  test::RunOptions options;
  options.args = {"C:\\TAG\\", "C:\\QBBS\\MSG\\"};
  options.cwd = elsewhere.root();
  options.environment = board.Environment();
  const test::RunResult run = test::RunProgram("brontcfg", options);
  EXPECT_EQ(run.exit_code, 205) << run.out;
  EXPECT_NE(run.out.find("BRONT_DRIVE_C"), std::string::npos) << run.out;
  EXPECT_FALSE(board.Exists("QBBS\\QUICKCFG.DAT"));
}

TEST_F(QuestionsTest, HelpAndVersionAnswerWithoutTouchingTheBoard) {
  for (const std::string flag : {"--help", "--version"}) {
    const test::RunResult run = RunBuilder(board, {flag});
    // Input is empty, so a run that went on to the questions would end with 211 instead of 0.
    EXPECT_EQ(run.exit_code, 0) << flag;
    EXPECT_NE(run.out.find("brontcfg"), std::string::npos) << flag;
    EXPECT_FALSE(board.Exists("QBBS\\QUICKCFG.DAT")) << flag;
  }
}

}  // namespace
}  // namespace bront
