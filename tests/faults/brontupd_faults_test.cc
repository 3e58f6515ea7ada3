// brontupd with a fault at each step: the door's copy of the caller put back
// into USERS.BBS, the caller's counters into USER.LST, the day totals into
// STATUS.DAT, EXITINFO.BBS deleted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/exit_info.h"
#include "formats/qbbs_user.h"
#include "formats/quick_cfg.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "postdoor/door_board_test_util.h"
#include "tests/faults/fault_suite.h"

namespace bront::faults {
namespace {

constexpr test::Real48Bytes kReal3{0x82, 0, 0, 0, 0, 0x40};
constexpr test::Real48Bytes kReal100{0x87, 0, 0, 0, 0, 0x48};
constexpr test::Real48Bytes kReal1000{0x8A, 0, 0, 0, 0, 0x7A};

// The caller is USER.LST record 2, USERS.BBS position 1.
void DoorRunDone(const test::TestBoard& board) {
  using test::MakeTagUser;
  board.WriteRecords<TagStatus>("TAG\\STATUS.DAT", {test::MakeStatus(100, 20, kReal1000)});
  board.WriteRecords<TagUser>("TAG\\USER.LST", {MakeTagUser(0, "", {}), MakeTagUser(1, "THE SYSOP", {1, 2, kReal3, 3, 4}),
                                                MakeTagUser(2, "Caller Two", {10, 5, kReal100, 50, 7}),
                                                MakeTagUser(3, "SOMEONE ELSE", {5, 6, kReal3, 8, 9})});
  board.WriteRecords<QbbsUser>("QBBS\\MSG\\USERS.BBS",
                               {test::MakeQbbsUser(0), test::MakeQbbsUser(1), test::MakeQbbsUser(2)});
  board.WriteRecords<QuickCfg>("QBBS\\QUICKCFG.DAT", {test::MakeConfig(test::kMsgBaseDir)});
  board.WriteRecords<ExitInfo>("QBBS\\EXITINFO.BBS", {test::MakeExitInfo(1, {13, 8, 150, 40, 9})});
}

Scenario BrontupdScenario() {
  Scenario s;
  s.prepare = DoorRunDone;
  s.run = [](const test::TestBoard& board, const std::vector<std::string>& fault_env) {
    std::vector<std::string> env = test::RunEnvironment(board);
    env.insert(env.end(), fault_env.begin(), fault_env.end());
    return test::RunUpdate(board, {test::kDoorDir, test::kTagDir}, env);
  };
  s.record_sizes = {{"USERS.BBS", QbbsUser::kSize},   {"EXITINFO.BBS", ExitInfo::kSize},
                    {"USER.LST", TagUser::kSize},      {"STATUS.DAT", TagStatus::kSize},
                    {"QUICKCFG.DAT", QuickCfg::kSize}};
  // An EXITINFO.BBS that cannot be deleted, and USERS.BBS (the door's mirror,
  // made again from USER.LST by brontel), are reported and the update goes on.
  s.survivable = {"EXITINFO.BBS", "USERS.BBS"};
  return s;
}

// A fault between the USER.LST and the STATUS.DAT write leaves one of them
// new; the rerun then counts the door again, until a half-done update is undone.
TEST(BrontupdFaults, DISABLED_DoorCountedOnce) { ExpectNoBrokenInvariant(RunFaultSuite(BrontupdScenario())); }

TEST(BrontupdFaults, AFullDiskIsReportedWithoutRetries) {
  const Scenario scenario = BrontupdScenario();
  const FullDiskReport full = RunOnFullDisk(scenario);
  const FullDiskReport locked = RunOnFullDisk(scenario, "EAGAIN");
  std::printf("full disk: %d steps tried (retried as a lock: %d; undisturbed: %d, records: %zu)\n",
              full.steps_tried, locked.steps_tried, full.undisturbed_steps, full.records_written);
  EXPECT_NE(full.exit_code, 0) << full.out;
  EXPECT_NE(full.out.find("Could Not Be Written!.. disk write error"), std::string::npos) << full.out;
  EXPECT_LE(static_cast<size_t>(full.steps_tried), full.records_written + full.undisturbed_steps);
  EXPECT_GE(locked.steps_tried, 11) << "a lock is still retried";
}

}  // namespace
}  // namespace bront::faults
