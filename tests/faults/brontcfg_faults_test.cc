// brontcfg with a fault at each step: a first run that makes the QuickBBS
// files, and a run that rewrites them after the board changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/brontcfg_fixture.h"
#include "formats/qbbs_file_area.h"
#include "formats/qbbs_msg_area.h"
#include "formats/qbbs_user.h"
#include "formats/quick_cfg.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "tests/faults/fault_suite.h"

namespace bront::faults {
namespace {

using fixture::FileBoard;
using fixture::FileEntry;
using fixture::Join;
using fixture::MsgBoard;
using fixture::MsgBoardFields;
using fixture::User;

const std::vector<std::string> kPaths = {"C:\\TAG\\", "C:\\QBBS\\MSG\\"};

void BasicBoard(const test::TestBoard& board) {
  fixture::WriteBasicBoard(board);
  board.Write("TAG\\DATA\\FBOARDS.DAT", Join({FileBoard("New Uploads", "NEW", "C:\\FILES\\NEW\\", 10, 'A')}));
  board.Write("TAG\\DATA\\NEW.DIR", Join({FileEntry("HEADER", "not an entry"), FileEntry("DOOM.ZIP", "A game")}));
  board.MakeDir("FILES\\NEW");
}

// The board after a first run, then given one more user and another board name.
void ChangedBoard(const test::TestBoard& board) {
  BasicBoard(board);
  ASSERT_EQ(fixture::RunBuilder(board, kPaths).exit_code, 0);
  board.Write("TAG\\DATA\\USER.LST", Join({User("", "", 0, 0, 0x02), User("Sam", "Sam Sysop", 1, 255, 0x80),
                                          User("Zed", "Zed Zulu", 2, 20), User("Amy", "Amy Able", 3, 30),
                                          User("Bo", "Bo Baker", 4, 40)}));
  board.Write("TAG\\DATA\\MBOARDS.DAT", Join({MsgBoard(MsgBoardFields("Chatter"))}));
  board.Write("TAG\\DATA\\NEW.DIR", Join({FileEntry("HEADER", "not an entry"), FileEntry("QUAKE.ZIP", "Another")}));
}

Scenario BrontcfgScenario(std::function<void(const test::TestBoard&)> prepare) {
  Scenario s;
  s.prepare = std::move(prepare);
  s.run = [](const test::TestBoard& board, const std::vector<std::string>& fault_env) {
    return fixture::RunBuilder(board, kPaths, "", fault_env);
  };
  s.record_sizes = {{"QUICKCFG.DAT", QuickCfg::kSize}, {"MSGCFG.DAT", QbbsMsgArea::kSize},
                    {"FILECFG.DAT", QbbsFileArea::kSize}, {"USERS.BBS", QbbsUser::kSize},
                    {"ALIAS.BBS", AliasEntry::kSize},    {"USER.LST", TagUser::kSize},
                    {"STATUS.DAT", TagStatus::kSize}};
  // Kept open by the door during a call, so updated in place, also when rebuilt.
  s.in_place = {"USERS.BBS", "ALIAS.BBS"};
  return s;
}

// The configuration files are replaced whole; the users files are rebuilt
// in place.
TEST(BrontcfgFaults, FirstRunMakesTheQuickBbsFiles) {
  ExpectNoBrokenInvariant(RunFaultSuite(BrontcfgScenario(BasicBoard)));
}

TEST(BrontcfgFaults, RewriteAfterTheBoardChanged) {
  ExpectNoBrokenInvariant(RunFaultSuite(BrontcfgScenario(ChangedBoard)));
}

TEST(BrontcfgFaults, AFullDiskIsReportedWithoutRetries) {
  for (auto prepare : {BasicBoard, ChangedBoard}) {
    ExpectAFullDiskIsNotRetried(BrontcfgScenario(prepare), 11);
  }
}

}  // namespace
}  // namespace bront::faults
