// End to end: several nodes running brontupd at once, and another process
// holding USER.LST.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "formats/encodings.h"
#include "postdoor/door_board_test_util.h"
#include "postdoor/file_lock_test_util.h"
#include "postdoor/spawned_run_test_util.h"

namespace bront::test {
namespace {

constexpr Real48Bytes kReal12Point25{0x84, 0, 0, 0, 0, 0x44};
constexpr Real48Bytes kReal100Point5{0x87, 0, 0, 0, 0, 0x49};

std::string NodeDir(int node) { return "C:\\NODE" + std::to_string(node) + "\\"; }

// Counts the opens and closes of one file, to see a program's attempts.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& host_path) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, host_path.c_str(), IN_OPEN | IN_CLOSE);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Waits (at most `limit_ms`) until `closes` closes were seen.
  bool WaitForCloses(int closes, int limit_ms) {
    while (closes_ < closes) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, limit_ms) <= 0) return false;
      Drain();
    }
    return true;
  }
  int opens() {
    Drain();
    return opens_;
  }
  // Opens for writing, counted as they close: the waiting program's attempts
  // (between them it only looks, with the file open for reading).
  int write_opens() {
    Drain();
    return write_closes_;
  }

 private:
  void Drain() {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      ssize_t got = read(fd_, buf, sizeof buf);
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
        if (event->mask & IN_OPEN) ++opens_;
        if (event->mask & IN_CLOSE) ++closes_;
        if (event->mask & IN_CLOSE_WRITE) ++write_closes_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
  int fd_ = -1;
  int opens_ = 0;
  int closes_ = 0;
  int write_closes_ = 0;
};

// True when another open file description holds a lock on the file.
bool LockedElsewhere(const std::string& host_path) {
  int fd = open(host_path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  bool locked = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(fd);
  return locked;
}

TEST(PostDoorConcurrency, SixteenNodesAtOnceAddUpExactly) {
  constexpr int kNodes = 16;
  TestBoard board;
  // STATUS.DAT's posts today end just below the largest word.
  TagStatus status = MakeStatus(65500, 7, kReal12Point25);
  board.WriteRecords<TagStatus>("TAG\\STATUS.DAT", {status});

  // Caller k (USER.LST record k, USERS.BBS position k - 1) posted k % 3 + 1
  // messages, downloaded 2 files and 6 KB (k * 10 + 7 after k * 10 + 0.5,
  // which counts as k * 10 + 1).
  std::vector<TagUser> users = {MakeTagUser(0, "", {})};
  std::vector<QbbsUser> qbbs_users;
  std::vector<ExitInfo> exits;
  for (int k = 1; k <= kNodes; ++k) {
    TagCounters tag{static_cast<uint16_t>(k), static_cast<uint16_t>(2 * k), {}, 0, 0};
    TagUser user = MakeTagUser(k, "CALLER " + std::to_string(k), tag);
    user.Set(TagUser::DownloadK, k * 10 + 0.5);
    users.push_back(user);
    qbbs_users.push_back(MakeQbbsUser(k));
    DoorCounters door{static_cast<uint16_t>(k + k % 3 + 1), static_cast<uint16_t>(2 * k + 2),
                      static_cast<uint16_t>(k * 10 + 7), static_cast<uint16_t>(k),
                      static_cast<uint16_t>(k + 1)};
    exits.push_back(MakeExitInfo(static_cast<int16_t>(k - 1), door));
    board.WriteRecords<ExitInfo>(NodeDir(k) + "EXITINFO.BBS", {exits.back()});
    board.WriteRecords<QuickCfg>(NodeDir(k) + "QUICKCFG.DAT", {MakeConfig(kMsgBaseDir)});
  }
  board.WriteRecords("TAG\\USER.LST", users);
  board.WriteRecords("QBBS\\MSG\\USERS.BBS", qbbs_users);

  // Spaced retries long enough for fifteen others to pass through each lock.
  const std::vector<std::string> env = RunEnvironment(board, 100);
  std::vector<RunResult> results(kNodes);
  std::latch start(kNodes);
  std::vector<std::thread> nodes;
  for (int k = 1; k <= kNodes; ++k) {
    nodes.emplace_back([&, k] {
      start.arrive_and_wait();
      results[k - 1] = RunUpdate(board, {NodeDir(k), kTagDir}, env);
    });
  }
  for (std::thread& t : nodes) t.join();

  int posts = 0, downloads = 0;
  for (int k = 1; k <= kNodes; ++k) {
    SCOPED_TRACE("node " + std::to_string(k));
    EXPECT_EQ(results[k - 1].exit_code, 0) << results[k - 1].out;
    EXPECT_FALSE(board.Exists(NodeDir(k) + "EXITINFO.BBS"));
    posts += k % 3 + 1;
    downloads += 2;
  }
  std::string after = board.Read("TAG\\STATUS.DAT");
  EXPECT_EQ(WordAt(after, offsets::kPostsToday), 65500 + posts);
  EXPECT_EQ(WordAt(after, offsets::kDownloadsToday), 7 + downloads);
  EXPECT_DOUBLE_EQ(Real48::Decode(reinterpret_cast<const uint8_t*>(after.data()) + offsets::kDownloadKToday),
                   12.25 + 6 * kNodes);

  std::string user_list = board.Read("TAG\\USER.LST");
  std::string qbbs = board.Read("QBBS\\MSG\\USERS.BBS");
  for (int k = 1; k <= kNodes; ++k) {
    SCOPED_TRACE("caller " + std::to_string(k));
    size_t base = static_cast<size_t>(k) * TagUser::kSize;
    EXPECT_EQ(WordAt(user_list, base + offsets::kPosts), k + k % 3 + 1);
    EXPECT_EQ(WordAt(user_list, base + offsets::kDownloads), 2 * k + 2);
    EXPECT_EQ(WordAt(user_list, base + offsets::kCredits), k);
    EXPECT_EQ(WordAt(user_list, base + offsets::kDebits), k + 1);
    EXPECT_EQ(qbbs.substr(static_cast<size_t>(k - 1) * QbbsUser::kSize, QbbsUser::kSize),
              Bytes(ExitUser(exits[k - 1])));
  }
}

class PostDoorLockTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteBoard(); }
  void WriteBoard() {
    status_ = MakeStatus(100, 20, kReal12Point25);
    users_ = {MakeTagUser(0, "", {}), MakeTagUser(1, "THE SYSOP", {}),
              MakeTagUser(2, "CALLER TWO", {10, 5, kReal100Point5, 50, 7})};
    board_.WriteRecords<TagStatus>("TAG\\STATUS.DAT", {status_});
    board_.WriteRecords("TAG\\USER.LST", users_);
    board_.WriteRecords<QuickCfg>("QBBS\\QUICKCFG.DAT", {MakeConfig(kMsgBaseDir)});
    board_.WriteRecords<ExitInfo>("QBBS\\EXITINFO.BBS", {MakeExitInfo(1, {13, 8, 150, 40, 9})});
  }

  TestBoard board_;
  TagStatus status_;
  std::vector<TagUser> users_;
};

TEST_F(PostDoorLockTest, WaitsForALockHeldAMomentThenFinishes) {
  FileLock lock(board_.Host("TAG\\USER.LST"));
  ASSERT_TRUE(lock.held());
  OpenWatch watch(board_.Host("TAG\\USER.LST"));
  ASSERT_TRUE(watch.ok());

  // Attempts spaced widely, so that the release below comes long before the tenth.
  RunResult result;
  std::thread node([&] { result = RunUpdate(board_, {kDoorDir, kTagDir}, RunEnvironment(board_, 500)); });
  // One attempt has opened USER.LST, found it locked and let it go.
  bool attempted = watch.WaitForCloses(1, 30000);
  ExpectSameBytes(board_.Read("TAG\\USER.LST"), Bytes(users_));
  lock.Release();
  node.join();
  ASSERT_TRUE(attempted);

  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_FALSE(HasLine(result.out, "USER.LST Locked For Excessive Time.. Exiting!"));
  EXPECT_TRUE(HasLine(result.out, "     Done....."));
  EXPECT_GE(watch.opens(), 2);
  EXPECT_EQ(WordAt(board_.Read("TAG\\USER.LST"), 2 * TagUser::kSize + offsets::kPosts), 13);
  EXPECT_EQ(WordAt(board_.Read("TAG\\STATUS.DAT"), offsets::kPostsToday), 103);
  EXPECT_FALSE(board_.Exists("QBBS\\EXITINFO.BBS"));
}

TEST_F(PostDoorLockTest, GivesUpAfterTenAttemptsAndKeepsEverything) {
  FileLock lock(board_.Host("TAG\\USER.LST"));
  ASSERT_TRUE(lock.held());
  OpenWatch watch(board_.Host("TAG\\USER.LST"));
  ASSERT_TRUE(watch.ok());
  const std::string exit_info = board_.Read("QBBS\\EXITINFO.BBS");

  RunResult result = RunUpdate(board_, {kDoorDir, kTagDir});
  EXPECT_EQ(result.exit_code, 204) << result.out;
  EXPECT_EQ(ScreenLines(result.out),
            (std::vector<std::string>{
                "USER.LST Locked For Excessive Time.. Exiting!", "Update Not Completed!!!",
                "C:\\QBBS\\EXITINFO.BBS Kept.. Run Brontupd Again When The Problem Is Fixed"}));
  EXPECT_EQ(watch.write_opens(), 10);
  ExpectSameBytes(board_.Read("TAG\\USER.LST"), Bytes(users_));
  ExpectSameBytes(board_.Read("TAG\\STATUS.DAT"), Bytes(status_));
  ExpectSameBytes(board_.Read("QBBS\\EXITINFO.BBS"), exit_info);
}

// A lock on STATUS.DAT held while the node has USER.LST: the node waits its
// spaced attempts for STATUS.DAT, then finishes once it is free.
TEST_F(PostDoorLockTest, WaitsForStatusDatHeldByAnotherNode) {
  FileLock lock(board_.Host("TAG\\STATUS.DAT"));
  ASSERT_TRUE(lock.held());
  OpenWatch watch(board_.Host("TAG\\STATUS.DAT"));
  ASSERT_TRUE(watch.ok());

  RunResult result;
  std::thread node([&] { result = RunUpdate(board_, {kDoorDir, kTagDir}, RunEnvironment(board_, 500)); });
  bool attempted = watch.WaitForCloses(1, 30000);
  lock.Release();
  node.join();
  ASSERT_TRUE(attempted);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(WordAt(board_.Read("TAG\\STATUS.DAT"), offsets::kPostsToday), 103);
}

// From the second reading of STATUS.DAT until both records are written (the
// report stands in between), the node holds both files, so no other node can
// read the day totals it is about to replace.
TEST_F(PostDoorLockTest, HoldsBothFilesFromTheReadingToTheWriting) {
  SpawnedRun run({.args = {kDoorDir, kTagDir},
                  .cwd = board_.root(),
                  .environment = RunEnvironment(board_),
                  .output_stalled = true});
  ASSERT_TRUE(run.started());
  const std::string user_list = board_.Host("TAG\\USER.LST");
  const std::string status = board_.Host("TAG\\STATUS.DAT");
  // Only that stretch of the run holds both at once.
  bool both_held = false;
  for (int i = 0; i < 2000 && !both_held; ++i) {
    both_held = LockedElsewhere(user_list) && LockedElsewhere(status);
    if (!both_held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(both_held);
  // Stopped at the report: nothing written yet.
  ExpectSameBytes(board_.Read("TAG\\STATUS.DAT"), Bytes(status_));
  ExpectSameBytes(board_.Read("TAG\\USER.LST"), Bytes(users_));

  std::string out;
  EXPECT_EQ(run.Finish(&out), 0) << out;
  EXPECT_TRUE(HasLine(out, "     System Posts Today   103")) << out;
  EXPECT_FALSE(LockedElsewhere(user_list));
  EXPECT_FALSE(LockedElsewhere(status));
  EXPECT_EQ(WordAt(board_.Read("TAG\\STATUS.DAT"), offsets::kPostsToday), 103);
}

// Another node adds to the day totals while this one waits for USER.LST:
// the totals this node writes are read after it has the lock, so both count.
TEST_F(PostDoorLockTest, DayTotalsAreReadAgainOnceUserLstIsHeld) {
  FileLock lock(board_.Host("TAG\\USER.LST"));
  ASSERT_TRUE(lock.held());
  OpenWatch watch(board_.Host("TAG\\USER.LST"));
  ASSERT_TRUE(watch.ok());

  RunResult result;
  std::thread node([&] { result = RunUpdate(board_, {kDoorDir, kTagDir}, RunEnvironment(board_, 500)); });
  bool attempted = watch.WaitForCloses(1, 30000);
  // The other node's update: 50 posts more today.
  TagStatus updated = status_;
  updated.Set(TagStatus::PostsToday, 150);
  board_.WriteRecords<TagStatus>("TAG\\STATUS.DAT", {updated});
  lock.Release();
  node.join();
  ASSERT_TRUE(attempted);

  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(WordAt(board_.Read("TAG\\STATUS.DAT"), offsets::kPostsToday), 153);
}

// A node that finds one of its files held lets the others go while it
// waits: whichever of the three another node holds, the other two are free
// but for the moment of each attempt.
TEST_F(PostDoorLockTest, WhileItWaitsItHoldsNothing) {
  const std::vector<std::string> files = {"TAG\\USER.LST", "TAG\\STATUS.DAT", "QBBS\\MSG\\USERS.BBS"};
  for (const std::string& held : files) {
    SCOPED_TRACE(held + " held elsewhere");
    WriteBoard();
    board_.WriteRecords<QbbsUser>("QBBS\\MSG\\USERS.BBS", {MakeQbbsUser(0), MakeQbbsUser(1)});
    FileLock lock(board_.Host(held));
    ASSERT_TRUE(lock.held());
    OpenWatch watch(board_.Host(held));
    ASSERT_TRUE(watch.ok());
    RunResult result;
    std::thread node([&] { result = RunUpdate(board_, {kDoorDir, kTagDir}, RunEnvironment(board_, 100)); });
    const bool attempted = watch.WaitForCloses(1, 30000);
    int samples = 0;
    int held_samples = 0;
    for (int i = 0; i < 40; ++i, ++samples) {
      for (const std::string& other : files) {
        if (other != held && LockedElsewhere(board_.Host(other))) ++held_samples;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    lock.Release();
    node.join();
    ASSERT_TRUE(attempted);
    EXPECT_LE(held_samples, 2) << "of " << samples << " samples";
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(WordAt(board_.Read("TAG\\STATUS.DAT"), offsets::kPostsToday), 103);
  }
}

}  // namespace
}  // namespace bront::test
