// brontel with a fault at each step: a caller's first call (both users files
// made), a call that updates the caller's record in place, and a call that
// rebuilds both users files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doorprep/door_test_board.h"
#include "doorprep/door_test_records.h"
#include "formats/exit_info.h"
#include "formats/qbbs_user.h"
#include "formats/quick_cfg.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "postdoor/update_journal.h"
#include "tests/faults/fault_suite.h"

namespace bront::faults {
namespace {

using doorprep_test::CallArgs;
using doorprep_test::DoorTestBoard;

test::RunResult RunBrontel(const test::TestBoard& board, const std::vector<std::string>& fault_env,
                           const std::string& folder = "QBBS", const std::string& record = "2") {
  CallArgs args;
  args.port = "0";  // a local call: no line to take over
  args.record = record;
  args.qbbs = "C:\\" + folder;
  test::RunOptions options;
  options.args = args.List();
  options.cwd = board.Host(folder);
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

// The update after a door that changed nothing.
test::RunResult RunBrontupd(const test::TestBoard& board) {
  test::RunOptions options;
  options.args = {"C:\\QBBS\\", "C:\\TAG\\"};
  options.cwd = board.Host("QBBS");
  options.environment = board.Environment();
  return test::RunProgram("brontupd", options);
}

// A board on which the caller has called before (brontel, the door, the
// update: no call is left pending), with the caller's record then changed
// by `change`.
void CalledBefore(const test::TestBoard& board, void (*change)(TagUser&)) {
  std::vector<TagUser> users = BoardUsers();
  WriteBoard(board, users);
  ASSERT_EQ(RunBrontel(board, {}).exit_code, 0);
  ASSERT_EQ(RunBrontupd(board).exit_code, 0);
  change(users[2]);
  board.WriteRecords<TagUser>("TAG\\USER.LST", users);
}

Scenario BrontelScenario(std::function<void(const test::TestBoard&)> prepare) {
  Scenario s;
  s.prepare = std::move(prepare);
  s.run = [](const test::TestBoard& board, const std::vector<std::string>& fault_env) { return RunBrontel(board, fault_env); };
  s.record_sizes = {{"USERS.BBS", QbbsUser::kSize},   {"ALIAS.BBS", AliasEntry::kSize},
                    {"EXITINFO.BBS", ExitInfo::kSize}, {"USER.LST", TagUser::kSize},
                    {"STATUS.DAT", TagStatus::kSize},  {"QUICKCFG.DAT", QuickCfg::kSize}};
  // The login time and date: two undisturbed calls a minute apart differ there.
  // Kept open by the door during a call, so updated in place, also when rebuilt.
  s.in_place = {"USERS.BBS", "ALIAS.BBS"};
  // A kill between the caller's two in-place writes leaves their journal,
  // which the rerun takes back first.
  s.leftovers = {UpdateJournal::FileNameFor("C:\\QBBS\\", UpdateJournal::Writer::kDoorFiles)};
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

// The users files and TAG's files alone.
TEST(BrontelFaults, CallerUpdatedInPlaceKeepsTheUsersFiles) {
  Scenario scenario = BrontelScenario(CallerWithNewCity);
  scenario.only_files = {"USERS.BBS", "ALIAS.BBS", "USER.LST", "STATUS.DAT", "QUICKCFG.DAT"};
  ExpectNoBrokenInvariant(RunFaultSuite(scenario));
}

// Every file: EXITINFO.BBS, DOORBASE.DAT and DORINFO1.DEF are replaced whole.
TEST(BrontelFaults, CallerUpdatedInPlace) {
  ExpectNoBrokenInvariant(RunFaultSuite(BrontelScenario(CallerWithNewCity)));
}

TEST(BrontelFaults, FirstCallMakesTheUsersFiles) {
  ExpectNoBrokenInvariant(RunFaultSuite(BrontelScenario(FirstCall)));
}

TEST(BrontelFaults, RenamedCallerRebuildsTheUsersFiles) {
  ExpectNoBrokenInvariant(RunFaultSuite(BrontelScenario(RenamedCaller)));
}

// brontel killed at each step of a call that updates the caller's records
// in place, then another caller's call on the same node: a journal the kill
// left is taken back first, so that the first caller's USERS.BBS record and
// ALIAS.BBS entry are both as before the killed call.
TEST(BrontelFaults, AKillBetweenTheInPlaceWritesIsTakenBackByTheNextCall) {
  const std::string journal = "TAG\\" + UpdateJournal::FileNameFor("C:\\QBBS\\", UpdateJournal::Writer::kDoorFiles);
  int steps = 0;
  {
    test::TestBoard board;
    CallerWithNewCity(board);
    const std::string count = board.Host("STEPS");
    ASSERT_EQ(RunBrontel(board, {"BRONT_TEST_FAULT=op=change,count=" + count}).exit_code, 0);
    steps = std::stoi("0" + board.Read("STEPS"));
  }
  ASSERT_GT(steps, 2);
  int left = 0;
  for (int step = 1; step <= steps; ++step) {
    SCOPED_TRACE("kill at step " + std::to_string(step));
    test::TestBoard board;
    CallerWithNewCity(board);
    const std::string users_before = board.Read("QBBS\\MSG\\USERS.BBS").substr(QbbsUser::kSize, QbbsUser::kSize);
    const std::string alias_before = board.Read("QBBS\\MSG\\ALIAS.BBS").substr(2 * AliasEntry::kSize, AliasEntry::kSize);
    ASSERT_EQ(RunBrontel(board, {"BRONT_TEST_FAULT=op=change,n=" + std::to_string(step) + ",kill"}).exit_code,
              128 + 9);
    if (!board.Exists(journal)) continue;
    ++left;
    const test::RunResult other = RunBrontel(board, {}, "QBBS", "3");
    EXPECT_EQ(other.exit_code, 0) << other.out << other.err;
    EXPECT_FALSE(board.Exists(journal));
    EXPECT_EQ(board.Read("QBBS\\MSG\\USERS.BBS").substr(QbbsUser::kSize, QbbsUser::kSize), users_before);
    EXPECT_EQ(board.Read("QBBS\\MSG\\ALIAS.BBS").substr(2 * AliasEntry::kSize, AliasEntry::kSize), alias_before);
  }
  // The kills between the journal's writing and its deletion.
  EXPECT_GT(left, 0);
}

// A full disk is reported at once: each step that changes a file is tried
// once, not retried as a lock would be.
TEST(BrontelFaults, AFullDiskEndsWithExitFiveWithoutRetries) {
  for (auto prepare : {CallerWithNewCity, FirstCall, RenamedCaller}) {
    const FullDiskReport full = ExpectAFullDiskIsNotRetried(BrontelScenario(prepare), 11 * 2);
    EXPECT_EQ(full.exit_code, 5) << full.out;
    EXPECT_NE(full.out.find("Could Not Be Written.. disk write error"), std::string::npos) << full.out;
  }
}

// Fifty users, so that a rebuild that retried each record would take long.
std::vector<TagUser> ManyUsers() {
  std::vector<TagUser> users = DoorTestBoard::Users();
  for (int i = 4; i <= 51; ++i) {
    users.push_back(doorprep_test::MakePlainUser("User" + std::to_string(i), "USER " + std::to_string(i),
                                                 static_cast<int16_t>(i)));
  }
  return users;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small tmpfs over the message base folder, filled up; unmounted at the end.
class FullTmpfs {
 public:
  explicit FullTmpfs(const std::string& folder) : folder_(folder) {
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return;
    mounted_ = true;
    const int fd = open((folder + "/FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'x');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    while (fd >= 0 && write(fd, block.data(), 1) > 0) {
    }
    if (fd >= 0) close(fd);
  }
  ~FullTmpfs() {
    if (mounted_) umount(folder_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

void ExpectReportedOnce(const test::RunResult& run, int steps, const char* error_text) {
  EXPECT_EQ(run.exit_code, 5) << run.out;
  EXPECT_NE(run.out.find("C:\\QBBS\\MSG\\ALIAS.BBS Could Not Be Written.. " + std::string(error_text)),
            std::string::npos)
      << run.out;
  // Each record is tried once in each pass: the 51 alias entries twice (the
  // alias check rebuilds ALIAS.BBS, the full rebuild makes it again), the 50
  // user records once, and a few steps for the other files. Retried as a lock
  // each would be tried 11 times.
  EXPECT_GT(steps, 0);
  EXPECT_LE(steps, 2 * 51 + 50 + 15);
}

TEST(BrontelFullDisk, ARealFullDiskEndsWithExitFiveAtOnce) {
  test::TestBoard board;
  WriteBoard(board, ManyUsers());
  FullTmpfs full(board.Host("QBBS/MSG"));
  if (!full.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  const std::string count = board.Host("STEPS");
  const test::RunResult run = RunBrontel(board, {"BRONT_TEST_FAULT=op=change,count=" + count});
  const int steps = std::stoi("0" + ReadText(count));
  std::printf("full tmpfs: %d changing steps tried\n", steps);
  ExpectReportedOnce(run, steps, "disk write error");
}

// A file size limit makes every write past it fail with EFBIG, as a full
// disk does; the limit is set in the child that becomes brontel.
TEST(BrontelFullDisk, AFileSizeLimitEndsWithExitFiveAtOnce) {
  test::TestBoard board;
  WriteBoard(board, ManyUsers());
  const std::string out_path = board.Host("OUT.TXT");
  const std::string count = board.Host("STEPS");
  CallArgs args;
  args.port = "0";
  std::vector<std::string> env = board.Environment();
  env.push_back("BRONT_ENV=share");
  env.push_back("BRONT_TEST_FAULT=op=change,count=" + count);
  test::ExecArguments exec("brontel", args.List(), env);
  const std::string cwd = board.Host("QBBS");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};  // EXITINFO.BBS (644 bytes) fits, the users files do not
    setrlimit(RLIMIT_FSIZE, &limit);
    execve(exec.path().c_str(), exec.argv(), exec.envp());
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  test::RunResult run;
  run.exit_code = WEXITSTATUS(status);
  run.out = ReadText(out_path);
  const int steps = std::stoi("0" + ReadText(count));
  std::printf("file size limit: %d changing steps tried\n", steps);
  ExpectReportedOnce(run, steps, "disk write error");
}

}  // namespace
}  // namespace bront::faults
