#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/fault_point.h"
#include "platform/io_error.h"
#include "platform/testing_temp_folder.h"

namespace bront {
namespace {

using testing::TempFolder;

class FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Drives();
    disk_.MakeFile("QBBS/QUICKCFG.DAT", "old contents");
    disk_.MakeDir("QBBS/MSG");
    DriveTable table;
    table.SetDrive('C', disk_.path());
    SetDrives(table);
    TakeIoError();
  }
  void TearDown() override {
    SetReplaceSystemCallsForTesting(nullptr);
    SetDrives(saved_);
    TakeIoError();
  }

  // Begins a replacement of `dos_name` and writes `text` as its new contents.
  static bool BeginAndWrite(FileReplacement& replacement, std::string_view dos_name, std::string_view text) {
    return replacement.Begin(dos_name) && replacement.file().WriteBytes(text);
  }

  DriveTable saved_;
  TempFolder disk_;
};

TEST_F(FileReplaceTest, ACommittedReplacementHoldsTheNewBytesAndLeavesNoTemporaryFile) {
  chmod(disk_.Host("QBBS/QUICKCFG.DAT").c_str(), 0640);
  FileReplacement replacement(4);
  ASSERT_TRUE(replacement.Begin("C:\\QBBS\\QUICKCFG.DAT"));
  const std::string temporary = replacement.temporary_path();
  EXPECT_EQ(std::filesystem::path(temporary).parent_path(), disk_.Host("QBBS"));
  EXPECT_TRUE(replacement.file().Write("abcd"));
  EXPECT_TRUE(replacement.file().WriteBytes("ef"));
  // Until the commit the old file is the one readers find.
  EXPECT_EQ(disk_.ReadFile("QBBS/QUICKCFG.DAT"), "old contents");
  ASSERT_TRUE(replacement.Commit());
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_EQ(disk_.ReadFile("QBBS/QUICKCFG.DAT"), "abcdef");
  EXPECT_EQ(disk_.Names("QBBS"), (std::vector<std::string>{"MSG", "QUICKCFG.DAT"}));
  EXPECT_FALSE(std::filesystem::exists(temporary));
  struct stat st {};
  ASSERT_EQ(stat(disk_.Host("QBBS/QUICKCFG.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(replacement.active());
}

TEST_F(FileReplaceTest, ANewFileGetsTheNameAsGiven) {
  FileReplacement replacement;
  ASSERT_TRUE(BeginAndWrite(replacement, "C:\\QBBS\\MSG\\MSGCFG.DAT", "new"));
  ASSERT_TRUE(replacement.Commit());
  EXPECT_EQ(disk_.Names("QBBS/MSG"), std::vector<std::string>{"MSGCFG.DAT"});
  EXPECT_EQ(disk_.ReadFile("QBBS/MSG/MSGCFG.DAT"), "new");
}

TEST_F(FileReplaceTest, AFileInAnotherCaseIsReplacedUnderItsOwnName) {
  disk_.MakeFile("QBBS/MSG/files.bbs", "old list");
  FileReplacement replacement;
  ASSERT_TRUE(BeginAndWrite(replacement, "C:\\QBBS\\MSG\\FILES.BBS", "new list"));
  ASSERT_TRUE(replacement.Commit());
  EXPECT_EQ(disk_.Names("QBBS/MSG"), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(disk_.ReadFile("QBBS/MSG/files.bbs"), "new list");
}

TEST_F(FileReplaceTest, ALinkKeepsPointingAtTheFileItNames) {
  disk_.MakeFile("LISTS/REAL.BBS", "old list");
  std::filesystem::create_symlink(disk_.Host("LISTS/REAL.BBS"), disk_.Host("QBBS/MSG/FILES.BBS"));
  FileReplacement replacement;
  ASSERT_TRUE(BeginAndWrite(replacement, "C:\\QBBS\\MSG\\FILES.BBS", "new list"));
  ASSERT_TRUE(replacement.Commit());
  EXPECT_TRUE(std::filesystem::is_symlink(disk_.Host("QBBS/MSG/FILES.BBS")));
  EXPECT_EQ(disk_.ReadFile("LISTS/REAL.BBS"), "new list");
  EXPECT_EQ(disk_.Names("LISTS"), std::vector<std::string>{"REAL.BBS"});
}

// The three ways the programs write a file: made anew in place (Create),
// changed in place (Open read/write), and replaced whole. Each follows a
// symbolic link the same way: the file the link names is the one written,
// the link stays, and a link out of the drive folders is refused.
enum class WriteKind { kCreate, kUpdate, kReplace };

bool WriteNew(WriteKind kind, std::string_view dos_name, std::string_view text) {
  switch (kind) {
    case WriteKind::kCreate: {
      DosFile file;
      return file.Create(dos_name) && file.WriteBytes(text) && file.Close();
    }
    case WriteKind::kUpdate: {
      DosFile file;
      return file.Open(dos_name, file_mode::kReadWrite) && file.WriteBytes(text) && file.Close();
    }
    case WriteKind::kReplace: {
      FileReplacement replacement(1, Durability::kProcessEnd);
      return replacement.Begin(dos_name) && replacement.file().WriteBytes(text) && replacement.Commit();
    }
  }
  return false;
}

TEST_F(FileReplaceTest, LinksAreFollowedAlikeIntoTheDriveFoldersOnly) {
  TempFolder outside;
  struct Link {
    std::string name;    // in the folder C:\DOOR
    std::string points;  // what the link holds
  };
  struct Case {
    const char* what;
    std::vector<Link> links;
    // The file the new bytes go to (from C:\), made with "old" beforehand
    // when `exists`; empty when the write is refused.
    std::string written;
    bool exists;
    std::vector<std::string> door_names;  // the names in C:\DOOR afterwards
  };
  const Case cases[] = {
      {"a lower-case link to a file of the door's folder", {{"exitinfo.bbs", "EXITINFO.BBS"}}, "DOOR/EXITINFO.BBS",
       true, {"EXITINFO.BBS", "exitinfo.bbs"}},
      {"a lower-case link to nothing is no file: the new one gets its own name",
       {{"exitinfo.bbs", "EXITINFO.BBS"}}, "DOOR/EXITINFO.BBS", false, {"EXITINFO.BBS", "exitinfo.bbs"}},
      {"a link into another folder of the drive", {{"EXITINFO.BBS", disk_.Host("LISTS/EXIT.BBS")}},
       "LISTS/EXIT.BBS", true, {"EXITINFO.BBS"}},
      {"a link to a file of the drive not made yet", {{"EXITINFO.BBS", "../LISTS/EXIT.BBS"}}, "LISTS/EXIT.BBS",
       false, {"EXITINFO.BBS"}},
      {"a link out of the drive folders", {{"EXITINFO.BBS", outside.Host("OUT.DAT")}}, "", true, {"EXITINFO.BBS"}},
      {"a link out to a file not there", {{"EXITINFO.BBS", outside.Host("NEW.DAT")}}, "", false, {"EXITINFO.BBS"}},
      {"a link to a link to nothing", {{"EXITINFO.BBS", "exitinfo.bbs"}, {"exitinfo.bbs", "NOWHERE.BBS"}}, "",
       false, {"EXITINFO.BBS", "exitinfo.bbs"}},
  };
  for (const Case& c : cases) {
    for (const WriteKind kind : {WriteKind::kCreate, WriteKind::kUpdate, WriteKind::kReplace}) {
      if (kind == WriteKind::kUpdate && !c.exists) continue;  // an update needs the file
      SCOPED_TRACE(std::string(c.what) + ", write kind " + std::to_string(static_cast<int>(kind)));
      std::filesystem::remove_all(disk_.Host("DOOR"));
      std::filesystem::remove_all(disk_.Host("LISTS"));
      disk_.MakeDir("DOOR");
      disk_.MakeDir("LISTS");
      outside.MakeFile("OUT.DAT", "outside");
      if (c.exists && !c.written.empty()) disk_.MakeFile(c.written, "old");
      for (const Link& link : c.links) {
        ASSERT_EQ(symlink(link.points.c_str(), disk_.Host("DOOR/" + link.name).c_str()), 0);
      }
      TakeIoError();

      EXPECT_EQ(WriteNew(kind, "C:\\DOOR\\EXITINFO.BBS", "new"), !c.written.empty());
      if (c.written.empty()) {
        EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
      } else {
        EXPECT_EQ(disk_.ReadFile(c.written), "new");
      }
      EXPECT_EQ(disk_.Names("DOOR"), c.door_names);
      for (const Link& link : c.links) EXPECT_TRUE(std::filesystem::is_symlink(disk_.Host("DOOR/" + link.name)));
      EXPECT_EQ(outside.Names(), std::vector<std::string>{"OUT.DAT"});
      EXPECT_EQ(outside.ReadFile("OUT.DAT"), "outside");
    }
  }
}

// Every failure leaves the old file byte for byte and no temporary file.
void ExpectOldFileAlone(const TempFolder& disk) {
  EXPECT_EQ(disk.ReadFile("QBBS/QUICKCFG.DAT"), "old contents");
  EXPECT_EQ(disk.Names("QBBS"), (std::vector<std::string>{"MSG", "QUICKCFG.DAT"}));
}

// Writes that cross a file size limit fail, as on a full disk: at the write
// that fills the buffer, or at the commit that writes the rest out.
TEST_F(FileReplaceTest, AFailedWriteLeavesTheOldFile) {
  for (const size_t records : {100, 10}) {  // 100 KiB fails at a write; 10 KiB only at the commit
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{5000, 5000};
      setrlimit(RLIMIT_FSIZE, &limit);
      int result = 0;
      FileReplacement replacement(1024);
      if (!replacement.Begin("C:\\QBBS\\QUICKCFG.DAT")) _exit(1);
      const std::vector<char> record(1024, 'x');
      bool wrote_all = true;
      for (size_t i = 0; i < records && wrote_all; ++i) wrote_all = replacement.file().Write(record.data());
      if (wrote_all) {
        if (replacement.Commit()) result |= 2;
      } else {
        replacement.Abandon();
      }
      if (TakeIoError() != dos_error::kWriteError) result |= 4;
      if (replacement.active() || !replacement.temporary_path().empty()) result |= 8;
      if ((records == 10) != wrote_all) result |= 16;  // the failure came where it was meant to
      _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << records;
    ExpectOldFileAlone(disk_);
  }
}

int FailingSync(int) {
  errno = EIO;
  return -1;
}
int FailingRename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}
int RealSync(int fd) { return fsync(fd); }
int RealRename(const char* from, const char* to) { return rename(from, to); }

TEST_F(FileReplaceTest, AFailureToReachTheDiskOrToRenameLeavesTheOldFile) {
  struct Case {
    const char* what;
    ReplaceSystemCalls calls;
    int error;
  };
  const std::vector<Case> cases = {{"sync", {&FailingSync, &RealRename}, dos_error::kWriteError},
                                   {"rename", {&RealSync, &FailingRename}, dos_error::kAccessDenied}};
  for (const Case& c : cases) {
    SetReplaceSystemCallsForTesting(&c.calls);
    FileReplacement replacement;
    ASSERT_TRUE(BeginAndWrite(replacement, "C:\\QBBS\\QUICKCFG.DAT", "new contents")) << c.what;
    EXPECT_FALSE(replacement.Commit()) << c.what;
    EXPECT_EQ(TakeIoError(), c.error) << c.what;
    EXPECT_FALSE(replacement.active()) << c.what;
    ExpectOldFileAlone(disk_);
    SetReplaceSystemCallsForTesting(nullptr);
  }
}

int g_sync_calls = 0;
int CountedSync(int fd) {
  ++g_sync_calls;
  return fsync(fd);
}

// A file made for one call is renamed whole but not pushed to the disk; the
// others are, file and folder.
TEST_F(FileReplaceTest, OnlyASyncedReplacementPushesTheFileToTheDisk) {
  const ReplaceSystemCalls counted{&CountedSync, &RealRename};
  SetReplaceSystemCallsForTesting(&counted);
  for (auto [durability, syncs] : {std::pair{Durability::kSynced, 2}, std::pair{Durability::kProcessEnd, 0}}) {
    g_sync_calls = 0;
    FileReplacement replacement(1, durability);
    ASSERT_TRUE(BeginAndWrite(replacement, "C:\\QBBS\\QUICKCFG.DAT", "new contents"));
    EXPECT_TRUE(replacement.Commit());
    EXPECT_EQ(disk_.ReadFile("QBBS/QUICKCFG.DAT"), "new contents");
    EXPECT_EQ(g_sync_calls, syncs);
  }
}

// The syncs of a batch: counted, and the one numbered g_failing_sync (from 1) fails.
int g_failing_sync = 0;
int SyncFailingAtNumber(int fd) {
  if (++g_sync_calls == g_failing_sync) {
    errno = EIO;
    return -1;
  }
  return fsync(fd);
}
// The renames of a batch: the one numbered g_failing_rename (from 1) fails.
int g_rename_calls = 0;
int g_failing_rename = 0;
int RenameFailingAtNumber(const char* from, const char* to) {
  if (++g_rename_calls == g_failing_rename) {
    errno = EXDEV;
    return -1;
  }
  return rename(from, to);
}

// Three files in two folders go through one batch: nothing takes an old
// file's place before the batch's commit, then all are pushed (each file,
// each folder once) and renamed; a failed push leaves every old file, a
// failed rename those not yet renamed, and no temporary file stays.
TEST_F(FileReplaceTest, ABatchPushesAllThenRenamesAll) {
  struct Case {
    const char* what;
    int failing_sync;
    int failing_rename;
    int error;  // 0: the commit works
    std::vector<std::string> new_files;  // of the three, those renamed
  };
  const std::string names[] = {"QBBS/QUICKCFG.DAT", "QBBS/MSGCFG.DAT", "QBBS/MSG/USERS.BBS"};
  const std::vector<Case> cases = {
      {"all work", 0, 0, 0, {names[0], names[1], names[2]}},
      {"the second push fails", 2, 0, dos_error::kWriteError, {}},
      {"the second rename fails", 0, 2, dos_error::kAccessDenied, {names[0]}},
  };
  const ReplaceSystemCalls calls{&SyncFailingAtNumber, &RenameFailingAtNumber};
  SetReplaceSystemCallsForTesting(&calls);
  for (const Case& c : cases) {
    disk_.MakeFile("QBBS/QUICKCFG.DAT", "old contents");
    std::filesystem::remove(disk_.Host("QBBS/MSGCFG.DAT"));
    std::filesystem::remove(disk_.Host("QBBS/MSG/USERS.BBS"));
    g_sync_calls = g_rename_calls = 0;
    g_failing_sync = c.failing_sync;
    g_failing_rename = c.failing_rename;
    SetDrives(Drives());  // forgets the names the cases before looked up
    // Not there yet: looked up again once the batch has renamed its new file there.
    ASSERT_EQ(Drives().DosToHost("C:\\QBBS\\msgcfg.dat"), disk_.Host("QBBS/msgcfg.dat"));
    ReplacementBatch batch;
    for (const std::string& name : names) {
      FileReplacement replacement(1, Durability::kSynced, &batch);
      std::string dos_name = "C:\\" + name;
      std::replace(dos_name.begin(), dos_name.end(), '/', '\\');
      ASSERT_TRUE(BeginAndWrite(replacement, dos_name, "new " + name)) << c.what;
      ASSERT_TRUE(replacement.Commit()) << c.what;
    }
    EXPECT_EQ(disk_.ReadFile("QBBS/QUICKCFG.DAT"), "old contents") << c.what;
    EXPECT_FALSE(std::filesystem::exists(disk_.Host("QBBS/MSGCFG.DAT"))) << c.what;
    EXPECT_EQ(disk_.Names("QBBS/MSG").size(), 1u) << c.what << ": the new file waits under its temporary name";
    EXPECT_EQ(batch.Commit(), c.error == 0) << c.what;
    EXPECT_EQ(TakeIoError(), c.error) << c.what;
    EXPECT_EQ(batch.failed_name(), c.error == 0 ? "" : "C:\\QBBS\\MSGCFG.DAT") << c.what;
    if (c.error == 0) {
      EXPECT_EQ(g_sync_calls, 3 + 2) << "three files, two folders";
      EXPECT_EQ(Drives().DosToHost("C:\\QBBS\\msgcfg.dat"), disk_.Host("QBBS/MSGCFG.DAT"));
    }
    for (const std::string& name : names) {
      const bool renamed = std::find(c.new_files.begin(), c.new_files.end(), name) != c.new_files.end();
      if (renamed) {
        EXPECT_EQ(disk_.ReadFile(name), "new " + name) << c.what;
      } else if (name == names[0]) {
        EXPECT_EQ(disk_.ReadFile(name), "old contents") << c.what;
      } else {
        EXPECT_FALSE(std::filesystem::exists(disk_.Host(name))) << c.what << ": " << name;
      }
    }
    std::vector<std::string> expected_qbbs = {"MSG", "QUICKCFG.DAT"};
    if (std::find(c.new_files.begin(), c.new_files.end(), names[1]) != c.new_files.end()) {
      expected_qbbs.insert(expected_qbbs.begin() + 1, "MSGCFG.DAT");
    }
    EXPECT_EQ(disk_.Names("QBBS"), expected_qbbs) << c.what << ": no temporary file stays";
    EXPECT_EQ(disk_.Names("QBBS/MSG").size(), c.new_files.size() == 3 ? 1u : 0u) << c.what;
  }
}

// A file replaced twice in one batch: the second replacement takes over the
// first one's hold of the old file (no lock of its own run stands in its
// way), and its bytes are what the commit puts in place.
TEST_F(FileReplaceTest, AFileReplacedTwiceInABatchGetsTheLastBytes) {
  ReplacementBatch batch;
  for (const std::string text : {"first", "second"}) {
    FileReplacement replacement(1, Durability::kSynced, &batch);
    ASSERT_TRUE(BeginAndWrite(replacement, "C:\\QBBS\\QUICKCFG.DAT", text)) << text;
    ASSERT_TRUE(replacement.Commit()) << text;
  }
  DosFile reader(1);
  EXPECT_FALSE(reader.Open("C:\\QBBS\\QUICKCFG.DAT", file_mode::kReadOnlyDenyWrite)) << "still held";
  EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
  ASSERT_TRUE(batch.Commit());
  EXPECT_EQ(disk_.ReadFile("QBBS/QUICKCFG.DAT"), "second");
  EXPECT_EQ(disk_.Names("QBBS"), (std::vector<std::string>{"MSG", "QUICKCFG.DAT"}));
}

TEST_F(FileReplaceTest, ADroppedBatchLeavesTheOldFile) {
  {
    ReplacementBatch batch;
    FileReplacement replacement(1, Durability::kSynced, &batch);
    ASSERT_TRUE(BeginAndWrite(replacement, "C:\\QBBS\\QUICKCFG.DAT", "new contents"));
    ASSERT_TRUE(replacement.Commit());
  }
  ExpectOldFileAlone(disk_);
  DosFile reader(1);
  EXPECT_TRUE(reader.Open("C:\\QBBS\\QUICKCFG.DAT", file_mode::kReadOnlyDenyWrite)) << "let go";
}

TEST_F(FileReplaceTest, AnAbandonedOrDroppedReplacementLeavesTheOldFile) {
  FileReplacement abandoned;
  ASSERT_TRUE(BeginAndWrite(abandoned, "C:\\QBBS\\QUICKCFG.DAT", "half"));
  SetIoError(dos_error::kReadError);  // a failure the caller has yet to take
  abandoned.Abandon();
  EXPECT_EQ(TakeIoError(), dos_error::kReadError);
  ExpectOldFileAlone(disk_);
  {
    FileReplacement dropped;
    ASSERT_TRUE(BeginAndWrite(dropped, "C:\\QBBS\\QUICKCFG.DAT", "half"));
  }
  ExpectOldFileAlone(disk_);
  FileReplacement never_begun;
  EXPECT_FALSE(never_begun.Commit());
  EXPECT_EQ(TakeIoError(), dos_error::kFileNotOpen);
}

TEST_F(FileReplaceTest, AnotherOpenOfTheOldFileMakesBeginFailAsALock) {
  DosFile reader(1);
  ASSERT_TRUE(reader.Open("C:\\QBBS\\QUICKCFG.DAT", file_mode::kReadOnlyDenyWrite));
  FileReplacement replacement;
  EXPECT_FALSE(replacement.Begin("C:\\QBBS\\QUICKCFG.DAT"));
  EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
  EXPECT_TRUE(replacement.locked_elsewhere());
  ExpectOldFileAlone(disk_);
  reader.Close();

  // Once the reader has let go, the replacement holds the old file: a reader
  // cannot open it until the new one is in its place.
  ASSERT_TRUE(BeginAndWrite(replacement, "C:\\QBBS\\QUICKCFG.DAT", "new contents"));
  EXPECT_FALSE(replacement.locked_elsewhere());
  EXPECT_FALSE(reader.Open("C:\\QBBS\\QUICKCFG.DAT", file_mode::kReadOnlyDenyWrite));
  EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
  ASSERT_TRUE(replacement.Commit());
  ASSERT_TRUE(reader.Open("C:\\QBBS\\QUICKCFG.DAT", file_mode::kReadOnlyDenyWrite));
  char first = 0;
  ASSERT_TRUE(reader.Read(&first));
  EXPECT_EQ(first, 'n');
}

// The lock fault point stands for another node's lock on the old file: the
// first lock Begin takes is its own on the old file.
TEST_F(FileReplaceTest, ALockFaultAtTheOldFileIsAnotherHoldersLock) {
  ConfigureFaultPoint("op=lock,n=1");
  FileReplacement replacement;
  EXPECT_FALSE(replacement.Begin("C:\\QBBS\\QUICKCFG.DAT"));
  EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
  EXPECT_TRUE(replacement.locked_elsewhere());
  EXPECT_FALSE(replacement.active());
  ExpectOldFileAlone(disk_);
  // Another error at the lock is a file system without locks: used unlocked.
  ConfigureFaultPoint("op=lock,n=1,errno=ENOLCK");
  ASSERT_TRUE(BeginAndWrite(replacement, "C:\\QBBS\\QUICKCFG.DAT", "new contents"));
  ConfigureFaultPoint("");
  ASSERT_TRUE(replacement.Commit());
  EXPECT_EQ(disk_.ReadFile("QBBS/QUICKCFG.DAT"), "new contents");
}

TEST_F(FileReplaceTest, FaultsThatAreNoLockAreSaidSo) {
  struct Case {
    const char* dos_name;
    int error;
  };
  disk_.MakeDir("QBBS/LIMITS.CTL");
  const std::vector<Case> cases = {{"C:\\QBBS\\NOWHERE\\MSGCFG.DAT", dos_error::kPathNotFound},
                                   {"C:\\QBBS\\LIMITS.CTL", dos_error::kAccessDenied},  // a directory
                                   {"C:\\QBBS\\", dos_error::kPathNotFound},
                                   {"Q:\\QUICKCFG.DAT", dos_error::kPathNotFound}};  // no such drive
  for (const Case& c : cases) {
    FileReplacement replacement;
    EXPECT_FALSE(replacement.Begin(c.dos_name)) << c.dos_name;
    EXPECT_EQ(TakeIoError(), c.error) << c.dos_name;
    EXPECT_FALSE(replacement.locked_elsewhere()) << c.dos_name;
    EXPECT_FALSE(replacement.active()) << c.dos_name;
  }
  EXPECT_EQ(disk_.Names("QBBS"), (std::vector<std::string>{"LIMITS.CTL", "MSG", "QUICKCFG.DAT"}));
}

TEST_F(FileReplaceTest, TwoReplacementsOfANewFileUseTwoTemporaryNames) {
  FileReplacement first, second;
  ASSERT_TRUE(BeginAndWrite(first, "C:\\QBBS\\MSG\\MSGCFG.DAT", "first"));
  ASSERT_TRUE(BeginAndWrite(second, "C:\\QBBS\\MSG\\MSGCFG.DAT", "second"));
  EXPECT_NE(first.temporary_path(), second.temporary_path());
  ASSERT_TRUE(first.Commit());
  ASSERT_TRUE(second.Commit());
  EXPECT_EQ(disk_.ReadFile("QBBS/MSG/MSGCFG.DAT"), "second");
  EXPECT_EQ(disk_.Names("QBBS/MSG"), std::vector<std::string>{"MSGCFG.DAT"});
}

// The number of a process that has ended: a child that was waited for.
pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

std::string TemporaryName(const std::string& base, long pid, const std::string& hex = "0123abcd") {
  return base + "." + std::to_string(pid) + "-" + hex + ".tmp";
}

// What a killed run left is removed by the next replacement of the same file;
// a running process's temporary file and the sysop's own files stay.
TEST_F(FileReplaceTest, TemporaryFilesOfEndedRunsAreRemovedAndNothingElse) {
  const pid_t ended = EndedProcess();
  ASSERT_GT(ended, 0);
  const long live = static_cast<long>(getpid());
  struct Case {
    std::string folder, base, dos_name;
  };
  for (const Case& c : {Case{"QBBS", "QUICKCFG.DAT", "C:\\QBBS\\QUICKCFG.DAT"},        // an old file
                        Case{"QBBS/MSG", "MSGCFG.DAT", "C:\\QBBS\\MSG\\MSGCFG.DAT"}}) {  // a new one
    const std::string& base = c.base;
    const std::string prefix = c.folder + "/";
    const std::vector<std::string> stale = {TemporaryName(base, ended), TemporaryName(base, ended, "ffffffff")};
    const std::vector<std::string> kept = {
        TemporaryName(base, live),               // a run still going: this one
        TemporaryName(base, ended, "0123ABCD"),  // upper-case digits: no name Begin makes
        TemporaryName(base, ended, "0123abc"),   // seven digits
        TemporaryName(base, ended, "0123abcz"),
        TemporaryName(base, ended) + ".bak",
        TemporaryName("X" + base, ended),  // another file's
        TemporaryName("OTHER.DAT", ended),
        base + ".-0123abcd.tmp",
        base + ".tmp",
        base + "." + std::to_string(ended) + ".tmp",
    };
    for (const std::string& name : stale) disk_.MakeFile(prefix + name, "half");
    for (const std::string& name : kept) disk_.MakeFile(prefix + name, "sysop's");

    FileReplacement replacement;
    ASSERT_TRUE(BeginAndWrite(replacement, c.dos_name, "new"));
    ASSERT_TRUE(replacement.Commit());
    EXPECT_EQ(disk_.ReadFile(prefix + base), "new");
    for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(disk_.Host(prefix + name))) << name;
    for (const std::string& name : kept) EXPECT_EQ(disk_.ReadFile(prefix + name), "sysop's") << name;
  }
}

// A replacement that cannot have the old file (another node holds it) leaves
// the folder as it is: that node may be writing its temporary file.
TEST_F(FileReplaceTest, NoTemporaryFileIsRemovedWithoutTheOldFileHeld) {
  const std::string stale = "QBBS/" + TemporaryName("QUICKCFG.DAT", EndedProcess());
  disk_.MakeFile(stale, "half");
  DosFile reader(1);
  ASSERT_TRUE(reader.Open("C:\\QBBS\\QUICKCFG.DAT", file_mode::kReadOnlyDenyWrite));
  FileReplacement replacement;
  EXPECT_FALSE(replacement.Begin("C:\\QBBS\\QUICKCFG.DAT"));
  EXPECT_TRUE(replacement.locked_elsewhere());
  TakeIoError();
  EXPECT_EQ(disk_.ReadFile(stale), "half");
}

}  // namespace
}  // namespace bront
