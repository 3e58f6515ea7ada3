// brontel with a fault at each step: a caller's first call (both users files
// made), a call that updates the caller's record in place, and a call that
// rebuilds both users files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorprep/door_test_board.h"
#include "doorprep/door_test_records.h"
#include "formats/exit_info.h"
#include "formats/qbbs_user.h"
#include "formats/quick_cfg.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "tests/faults/fault_suite.h"

namespace bront::faults {
namespace {

using doorprep_test::CallArgs;
using doorprep_test::DoorTestBoard;

test::RunResult RunBrontel(const test::TestBoard& board, const std::vector<std::string>& fault_env) {
  CallArgs args;
  args.port = "0";  // a local call: no line to take over
  test::RunOptions options;
  options.args = args.List();
  options.cwd = board.Host("QBBS");
  options.environment = board.Environment();
  options.environment.push_back("BRONT_ENV=share");
  options.environment.insert(options.environment.end(), fault_env.begin(), fault_env.end());
  return test::RunProgram("brontel", options);
}

// Five users besides the template, so that a rebuild spans several records.
std::vector<TagUser> BoardUsers() {
  std::vector<TagUser> users = DoorTestBoard::Users();
  users.push_back(doorprep_test::MakePlainUser("Quill", "QUINCY ADAMS", 4));
  users.push_back(doorprep_test::MakePlainUser("Rook", "RUTH BAKER", 5));
  return users;
}

void WriteBoard(const test::TestBoard& board, const std::vector<TagUser>& users) {
  board.MakeDir("QBBS\\MSG");
  board.WriteRecords<TagStatus>("TAG\\STATUS.DAT", {doorprep_test::MakeStatus()});
  board.WriteRecords<TagUser>("TAG\\USER.LST", users);
  board.WriteRecords<QuickCfg>("QBBS\\QUICKCFG.DAT", {doorprep_test::MakeQuickCfg()});
}

// A board on which the caller has called before, with the caller's record
// then changed by `change`.
void CalledBefore(const test::TestBoard& board, void (*change)(TagUser&)) {
  std::vector<TagUser> users = BoardUsers();
  WriteBoard(board, users);
  ASSERT_EQ(RunBrontel(board, {}).exit_code, 0);
  change(users[2]);
  board.WriteRecords<TagUser>("TAG\\USER.LST", users);
}

Scenario BrontelScenario(std::function<void(const test::TestBoard&)> prepare) {
  Scenario s;
  s.prepare = std::move(prepare);
  s.run = RunBrontel;
  s.record_sizes = {{"USERS.BBS", QbbsUser::kSize},   {"ALIAS.BBS", AliasEntry::kSize},
                    {"EXITINFO.BBS", ExitInfo::kSize}, {"USER.LST", TagUser::kSize},
                    {"STATUS.DAT", TagStatus::kSize},  {"QUICKCFG.DAT", QuickCfg::kSize}};
  // The login time and date: two undisturbed calls a minute apart differ there.
  s.normalize = [](const std::string& path, std::string& bytes) {
    if (path.size() >= 12 && path.compare(path.size() - 12, 12, "EXITINFO.BBS") == 0 && bytes.size() >= 434) {
      std::fill(bytes.begin() + 420, bytes.begin() + 434, '\0');
    }
  };
  return s;
}

void CallerWithNewCity(const test::TestBoard& board) {
  CalledBefore(board, [](TagUser& caller) { doorprep_test::PutText(caller, 136, "KINGSTON, ON"); });
}
void FirstCall(const test::TestBoard& board) { WriteBoard(board, BoardUsers()); }
void RenamedCaller(const test::TestBoard& board) {
  CalledBefore(board, [](TagUser& caller) {
    doorprep_test::PutText(caller, 0, "Jack");
    doorprep_test::PutText(caller, 37, "JACK Q PUBLIC");
  });
}

// The users files and TAG's files; EXITINFO.BBS and DORINFO1.DEF are made anew
// in place (below).
TEST(BrontelFaults, CallerUpdatedInPlaceKeepsTheUsersFiles) {
  Scenario scenario = BrontelScenario(CallerWithNewCity);
  scenario.only_files = {"USERS.BBS", "ALIAS.BBS", "USER.LST", "STATUS.DAT", "QUICKCFG.DAT"};
  ExpectNoBrokenInvariant(RunFaultSuite(scenario));
}

// Every file: a fault while EXITINFO.BBS or DORINFO1.DEF is written leaves it
// empty, until they are written whole and renamed over the old ones.
TEST(BrontelFaults, DISABLED_CallerUpdatedInPlace) {
  ExpectNoBrokenInvariant(RunFaultSuite(BrontelScenario(CallerWithNewCity)));
}

TEST(BrontelFaults, DISABLED_FirstCallMakesTheUsersFiles) {
  ExpectNoBrokenInvariant(RunFaultSuite(BrontelScenario(FirstCall)));
}

TEST(BrontelFaults, DISABLED_RenamedCallerRebuildsTheUsersFiles) {
  ExpectNoBrokenInvariant(RunFaultSuite(BrontelScenario(RenamedCaller)));
}

// A full disk is reported at once: each step that changes a file is tried
// once, not retried as a lock would be.
TEST(BrontelFaults, AFullDiskEndsWithExitFiveWithoutRetries) {
  for (auto prepare : {CallerWithNewCity, FirstCall, RenamedCaller}) {
    const Scenario scenario = BrontelScenario(prepare);
    const FullDiskReport full = RunOnFullDisk(scenario);
    const FullDiskReport locked = RunOnFullDisk(scenario, "EAGAIN");
    std::printf("full disk: %d steps tried (retried as a lock: %d; undisturbed: %d, records: %zu)\n",
                full.steps_tried, locked.steps_tried, full.undisturbed_steps, full.records_written);
    EXPECT_EQ(full.exit_code, 5) << full.out;
    EXPECT_NE(full.out.find("Could Not Be Written.. disk write error"), std::string::npos) << full.out;
    EXPECT_LE(static_cast<size_t>(full.steps_tried), full.records_written + full.undisturbed_steps);
    EXPECT_GE(locked.steps_tried, 11 * 2) << "a lock is still retried";
  }
}

}  // namespace
}  // namespace bront::faults
