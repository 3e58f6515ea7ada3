/*
 * Drives the fault hook directly, without touching real files except for the count file. The table
 * tests configure a setting, announce a fixed run of operations through Hits and compare which of
 * them fail and with which errno. The rest cover what that list cannot show: short writes, the
 * count file, the kill, and the refusal of malformed settings. The hook's state is process-wide,
 * so each case configures it anew and the fixture switches it off at the end.
 */
#include "platform/fault_point.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/testing_temp_folder.h"

namespace bront {
namespace {

class FaultPointTest : public ::testing::Test {
 protected:
  // Without this a repeating fault would still be set when the next test in the process starts.
  void TearDown() override { ConfigureFaultPoint(""); }
};

// Which of a run of operations are hit, and with which errno.
std::vector<int> Hits(const std::vector<FaultOp>& ops) {
  std::vector<int> hits;
  for (FaultOp op : ops) {
    // Cleared first, so that a hit that leaves errno unset shows up as 0 and fails the comparison.
    errno = 0;
    hits.push_back(FaultPointHit(op) ? errno : 0);
  }
  return hits;
}

TEST_F(FaultPointTest, HitsTheNthCountedOperation) {
  // The expected lists below line up with this run by position. The writes stand second, fourth
  // and sixth, so "op=write,n=2" hits the fourth entry.
  const std::vector<FaultOp> run = {FaultOp::kOpen, FaultOp::kWrite, FaultOp::kFlush, FaultOp::kWrite,
                                    FaultOp::kDelete, FaultOp::kWrite};
  struct Case {
    const char* setting;
    std::vector<int> hits;
  };
  const Case cases[] = {
      {"", {0, 0, 0, 0, 0, 0}},
      {"n=3,errno=ENOSPC", {0, 0, ENOSPC, 0, 0, 0}},
      {"op=any,n=1,errno=EROFS", {EROFS, 0, 0, 0, 0, 0}},
      {"op=write,n=2,errno=EFBIG", {0, 0, 0, EFBIG, 0, 0}},
      {"op=write,n=2,errno=EAGAIN,repeat", {0, 0, 0, EAGAIN, 0, EAGAIN}},
      {"op=delete,n=1,errno=EACCES", {0, 0, 0, 0, EACCES, 0}},
      {"op=rename,n=1,errno=EIO", {0, 0, 0, 0, 0, 0}},
      {"n=5,errno=28", {0, 0, 0, 0, 28, 0}},
      {"op=open,n=2,errno=ENOENT", {0, 0, 0, 0, 0, 0}},
      {"op=change,n=1,errno=EIO", {0, EIO, 0, 0, 0, 0}},
      {"op=change,n=3,errno=EIO,repeat", {0, 0, 0, EIO, EIO, EIO}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    // Restarts the count at 0, so each row meets the run as if it were the first.
    ConfigureFaultPoint(c.setting);
    EXPECT_EQ(Hits(run), c.hits);
  }
}

// A lock is no change: only "lock" and "any" count it, and its fault is by
// default another holder's lock.
TEST_F(FaultPointTest, ALockIsCountedAsItsOwnOperation) {
  const std::vector<FaultOp> run = {FaultOp::kOpen, FaultOp::kLock, FaultOp::kWrite, FaultOp::kLock};
  struct Case {
    const char* setting;
    std::vector<int> hits;
  };
  // In the "change" row the two locks and the open are left out, so only one operation is counted
  // and n=2 is never reached.
  const Case cases[] = {
      {"op=lock,n=2", {0, 0, 0, EAGAIN}},
      {"op=lock,n=1,errno=ENOLCK", {0, ENOLCK, 0, 0}},
      {"op=lock,n=1,repeat", {0, EAGAIN, 0, EAGAIN}},
      {"op=change,n=2,errno=EIO", {0, 0, 0, 0}},
      {"n=4,errno=EACCES", {0, 0, 0, EACCES}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ConfigureFaultPoint(c.setting);
    EXPECT_EQ(Hits(run), c.hits);
  }
}

// "short": the first hit write lets about half its bytes through; later hits
// of a repeated fault, and hits without "short", none.
TEST_F(FaultPointTest, AShortWriteLetsHalfOfTheFirstHitThrough) {
  // The first write passes, the second is the Nth and lets 50 of 100 bytes through, and the third
  // is hit only through repeat and lets none through.
  ConfigureFaultPoint("op=write,n=2,errno=ENOSPC,short,repeat");
  EXPECT_FALSE(FaultPointHit(FaultOp::kWrite));
  ASSERT_TRUE(FaultPointHit(FaultOp::kWrite));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(FaultPointShortWriteBytes(100), 50u);
  ASSERT_TRUE(FaultPointHit(FaultOp::kWrite));
  EXPECT_EQ(FaultPointShortWriteBytes(100), 0u);

  ConfigureFaultPoint("op=write,n=1,errno=ENOSPC");
  ASSERT_TRUE(FaultPointHit(FaultOp::kWrite));
  EXPECT_EQ(FaultPointShortWriteBytes(100), 0u);
}

TEST_F(FaultPointTest, CountingKeepsTheNumberOfOperationsPassed) {
  testing::TempFolder folder;
  const std::string count = folder.Host("count");
  ConfigureFaultPoint("op=write,count=" + count);
  // Two of the four operations are writes, hence "2" in the file.
  Hits({FaultOp::kWrite, FaultOp::kOpen, FaultOp::kWrite, FaultOp::kFlush});
  EXPECT_EQ(folder.ReadFile("count"), "2\n");

  // Counting beside a fault that stays: each attempt at the full disk counts.
  ConfigureFaultPoint("n=2,errno=ENOSPC,repeat,count=" + count);
  EXPECT_EQ(Hits({FaultOp::kOpen, FaultOp::kWrite, FaultOp::kFlush}), (std::vector<int>{0, ENOSPC, ENOSPC}));
  EXPECT_EQ(folder.ReadFile("count"), "3\n");
}

TEST_F(FaultPointTest, KillEndsTheProcessAtThePoint) {
  // The kill has to strike a child, or it would end the test program itself.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ConfigureFaultPoint("op=flush,n=2,kill");
    // The first flush counts as 1 and passes; the write is not counted; the second flush is the
    // one that kills.
    FaultPointHit(FaultOp::kFlush);
    FaultPointHit(FaultOp::kWrite);
    FaultPointHit(FaultOp::kFlush);
    _exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // An ordinary exit, such as the _exit(0) above, would fail here.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(FaultPointTest, AMalformedSettingEndsTheRunLoudly) {
  // This style runs the test program afresh for the death check instead of going on in a bare
  // fork, which matters if other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Some of these are wrong in one item ("op=scribble", "nn=1", "count="), others only as a whole:
  // "n=1" names no fault, "errno=EIO" has no n, and "short" beside "kill" has no errno.
  for (const char* setting : {"op=scribble,n=1,errno=EIO", "n=0,errno=EIO", "n=1", "errno=EIO",
                              "n=1,errno=EWHAT", "n=1,errno=EIO,kill", "nn=1", "count=",
                              "n=1,kill,short", "short=1,n=1,errno=EIO"}) {
    SCOPED_TRACE(setting);
    // Matches the start of the message, so a crash for another reason, without that text, does not
    // pass.
    EXPECT_DEATH(ConfigureFaultPoint(setting), "BRONT_TEST_FAULT");
  }
}

}  // namespace
}  // namespace bront
