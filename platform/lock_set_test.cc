#include "platform/lock_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_path.h"
#include "platform/fault_point.h"
#include "platform/io_error.h"
#include "platform/testing_temp_folder.h"

namespace bront {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

class LockSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Drives();
    for (const char* name : {"B/ONE.DAT", "A/TWO.DAT", "C/THREE.DAT"}) disk_.MakeFile(name, "x");
    DriveTable table;
    table.SetDrive('C', disk_.path());
    SetDrives(table);
    TakeIoError();
  }
  void TearDown() override {
    ConfigureFaultPoint("");
    SetDrives(saved_);
    TakeIoError();
  }

  DriveTable saved_;
  TempFolder disk_;
  DosFile one_, two_, three_;
  std::vector<LockSetMember> set_ = {{&one_, "C:\\B\\ONE.DAT", file_mode::kReadWrite},
                                     {&two_, "C:\\A\\TWO.DAT", file_mode::kReadWrite},
                                     {&three_, "C:\\C\\THREE.DAT", file_mode::kReadOnlyDenyWrite}};
};

// Taken in the order of the host paths, whatever the order given: A/TWO,
// B/ONE, C/THREE. The second lock meeting another node's shows the order:
// the set is let go and taken again.
TEST_F(LockSetTest, TakesTheSetInTheOrderOfItsHostPaths) {
  ConfigureFaultPoint("op=lock,n=2");
  const LockSetResult taken = OpenLockSet(set_, 3);
  EXPECT_EQ(taken.error, 0);
  EXPECT_TRUE(one_.IsOpen() && two_.IsOpen() && three_.IsOpen());
  ConfigureFaultPoint("op=lock,n=1");
  one_.Close();
  two_.Close();
  three_.Close();
  const LockSetResult again = OpenLockSet(set_, 1);
  EXPECT_EQ(again.error, dos_error::kAccessDenied);
  EXPECT_EQ(again.failed, 1u);  // TWO.DAT, in A/, comes first
  EXPECT_FALSE(again.final);
}

// When one is held elsewhere the files opened before it are closed again,
// and a failure no node can clear ends the tries at once.
TEST_F(LockSetTest, HoldsNothingAfterAFailure) {
  const int other = open(disk_.Host("C/THREE.DAT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);
  const LockSetResult held = OpenLockSet(set_, 2);
  EXPECT_EQ(held.error, dos_error::kAccessDenied);
  EXPECT_EQ(held.failed, 2u);
  EXPECT_FALSE(one_.IsOpen() || two_.IsOpen() || three_.IsOpen());
  close(other);

  ConfigureFaultPoint("op=open,n=2,errno=EACCES");
  const LockSetResult denied = OpenLockSet(set_, 5);
  EXPECT_EQ(denied.error, dos_error::kAccessDenied);
  EXPECT_EQ(denied.failed, 0u);  // ONE.DAT, the second taken
  EXPECT_TRUE(denied.final);
  EXPECT_FALSE(one_.IsOpen() || two_.IsOpen() || three_.IsOpen());
}

// A file let go during the pause is taken soon after, not when the pause
// ends: here the first pause is at least five seconds, the file is let go
// after a few milliseconds.
TEST_F(LockSetTest, AFileLetGoEndsThePause) {
  ScopedEnv pause("BRONT_RETRY_PAUSE_MS", "10000");
  const int other = open(disk_.Host("C/THREE.DAT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);
  std::thread letting_go([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    close(other);
  });
  const auto start = std::chrono::steady_clock::now();
  const LockSetResult taken = OpenLockSet(set_, 2);
  const auto waited = std::chrono::steady_clock::now() - start;
  letting_go.join();
  EXPECT_EQ(taken.error, 0);
  EXPECT_TRUE(one_.IsOpen() && two_.IsOpen() && three_.IsOpen());
  EXPECT_LT(waited, std::chrono::seconds(5));
}

}  // namespace
}  // namespace bront
