// brontcfg on a board whose QuickBBS files cannot be written this time: a
// file size limit (as a full disk), another node's lock on an old file, a
// read-only folder. Every file it could not replace whole stays as it was,
// no temporary file stays behind, and the run ends with the DOS error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "builder/brontcfg_fixture.h"
#include "tests/support/plain_user.h"
#include "tests/support/program_run.h"
#include "tests/support/test_board.h"

namespace bront {
namespace {

using fixture::FileBoard;
using fixture::FileEntry;
using fixture::Join;
using fixture::RunBuilder;

const std::vector<std::string> kPaths = {"C:\\TAG\\", "C:\\QBBS\\MSG\\"};
// What brontcfg replaces, below C:\.
const std::vector<std::string> kWritten = {"QBBS\\QUICKCFG.DAT", "QBBS\\MSGCFG.DAT", "QBBS\\FILECFG.DAT",
                                           "QBBS\\LIMITS.CTL", "FILES\\UP\\FILES.BBS", "QBBS\\MSG\\USERS.BBS",
                                           "QBBS\\MSG\\ALIAS.BBS"};

void WriteBoard(const test::TestBoard& board) {
  fixture::WriteBasicBoard(board);
  board.Write("TAG\\DATA\\FBOARDS.DAT", Join({FileBoard("Uploads", "UP", "C:\\FILES\\UP\\")}));
  board.Write("FILES\\UP\\UP.DIR", Join({FileEntry("H", ""), FileEntry("ONE.ZIP", "first"),
                                         FileEntry("TWO.ZIP", "second")}));
}

std::map<std::string, std::string> Snapshot(const test::TestBoard& board) {
  std::map<std::string, std::string> files;
  for (const std::string& name : kWritten) files[name] = board.Read(name);
  return files;
}

// Every file of `before` holds the same bytes, and no other file appeared
// (a temporary one) beside them.
void ExpectUnchanged(const test::TestBoard& board, const std::map<std::string, std::string>& before,
                     const std::string& label) {
  for (const auto& [name, bytes] : before) EXPECT_EQ(board.Read(name), bytes) << label << ": " << name;
  for (const std::string folder : {"QBBS", "QBBS\\MSG", "FILES\\UP"}) {
    for (const auto& entry : std::filesystem::directory_iterator(board.Host(folder))) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << label << ": left behind " << entry.path();
    }
  }
}

// brontcfg run with a file size limit of `limit` bytes, in a child that
// ignores SIGXFSZ so that a write past the limit fails as on a full disk.
test::RunResult RunWithFileSizeLimit(const test::TestBoard& board, rlim_t limit) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    signal(SIGXFSZ, SIG_IGN);
    rlimit fsize{limit, limit};
    setrlimit(RLIMIT_FSIZE, &fsize);
    const test::RunResult run = RunBuilder(board, kPaths);
    const std::string report = std::to_string(run.exit_code) + "\n" + run.out;
    (void)!write(out[1], report.data(), report.size());  // a pipe knows no file size limit
    _exit(0);
  }
  close(out[1]);
  std::string report;
  char buffer[4096];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  test::RunResult run;
  const size_t line_end = report.find('\n');
  if (line_end == std::string::npos) return run;
  run.exit_code = std::stoi(report.substr(0, line_end));
  run.out = report.substr(line_end + 1);
  return run;
}

TEST(BrontcfgFaultsTest, AFileSizeLimitLeavesTheFileItStoppedAtAsItWas) {
  struct Case {
    rlim_t limit;
    std::string failing;  // the file named in the report
  };
  // QUICKCFG.DAT is 2084 bytes, MSGCFG.DAT 29600, FILECFG.DAT 46566. The
  // files before the failing one are replaced with the bytes they had, as
  // the board is the same.
  const std::vector<Case> cases = {{1000, "QUICKCFG.DAT"}, {20000, "C:\\QBBS\\MSGCFG.DAT"},
                                   {40000, "C:\\QBBS\\FILECFG.DAT"}};
  for (const Case& c : cases) {
    test::TestBoard board;
    WriteBoard(board);
    ASSERT_EQ(RunBuilder(board, kPaths).exit_code, 0);
    const std::map<std::string, std::string> before = Snapshot(board);
    const test::RunResult run = RunWithFileSizeLimit(board, c.limit);
    EXPECT_EQ(run.exit_code, 101) << c.failing << "\n" << run.out;  // write error
    EXPECT_NE(run.out.find("Problem Writing " + c.failing + " .. DOS Error 101"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Conversion Complete"), std::string::npos);
    ExpectUnchanged(board, before, c.failing);
  }
}

// Another node reading one of the files holds it with a shared lock: the
// replacement waits for it through the retries, then gives up with error 5.
TEST(BrontcfgFaultsTest, AnOldFileAnotherNodeHoldsIsLeftAsItWas) {
  struct Case {
    std::string held;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"QBBS\\QUICKCFG.DAT", "Problem Writing QUICKCFG.DAT .. DOS Error 5"},
      {"QBBS\\MSGCFG.DAT", "Problem Creating C:\\QBBS\\MSGCFG.DAT .. DOS Error 5"},
      {"QBBS\\FILECFG.DAT", "Problem Creating C:\\QBBS\\FILECFG.DAT .. DOS Error 5"},
      {"FILES\\UP\\FILES.BBS", "Problem Creating C:\\FILES\\UP\\FILES.BBS .. DOS Error 5"},
      {"QBBS\\LIMITS.CTL", "Problem Creating C:\\QBBS\\LIMITS.CTL .. DOS Error 5"},
  };
  for (const Case& c : cases) {
    test::TestBoard board;
    WriteBoard(board);
    ASSERT_EQ(RunBuilder(board, kPaths).exit_code, 0);
    // Old files that differ from what the run would write, so that a
    // replacement of any of them would show.
    for (const std::string& name : kWritten) {
      if (name.find("\\MSG\\") == std::string::npos) board.Write(name, "old " + name);
    }
    const std::map<std::string, std::string> before = Snapshot(board);
    const int fd = open(board.Host(c.held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << c.held;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    const test::RunResult run = RunBuilder(board, kPaths);
    close(fd);
    EXPECT_EQ(run.exit_code, 5) << c.held << "\n" << run.out;
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
    EXPECT_EQ(board.Read(c.held), before.at(c.held));
    // The new files take the old ones' places only when all are written:
    // every file is as it was, also those the builds before the held one's made.
    for (const std::string& name : kWritten) {
      if (name.find("\\MSG\\") == std::string::npos) {
        EXPECT_EQ(board.Read(name), before.at(name)) << c.held << ": " << name;
      }
    }
    ExpectUnchanged(board, {{c.held, before.at(c.held)}}, c.held);
  }
}

// Folder permissions do not stop root: the second run is a plain user's.
TEST(BrontcfgFaultsTest, AReadOnlyFolderLeavesEveryFile) {
  test::TestBoard board;
  WriteBoard(board);
  ASSERT_EQ(RunBuilder(board, kPaths).exit_code, 0);
  std::string error;
  ASSERT_TRUE(test::GiveToPlainUser(board.root(), &error)) << error;
  const std::map<std::string, std::string> before = Snapshot(board);
  chmod(board.Host("QBBS").c_str(), 0555);
  test::RunOptions options;
  options.args = kPaths;
  options.cwd = board.Host("QBBS");
  options.environment = board.Environment();
  options.as_plain_user = true;
  const test::RunResult run = test::RunProgram("brontcfg", options);
  chmod(board.Host("QBBS").c_str(), 0755);
  EXPECT_EQ(run.exit_code, 5) << run.out;
  EXPECT_NE(run.out.find("Problem Writing QUICKCFG.DAT .. DOS Error 5"), std::string::npos) << run.out;
  ExpectUnchanged(board, before, "read-only");
}

// A full disk: the QuickBBS folder on a small file system that holds the
// old files and not a second MSGCFG.DAT. Needs the right to mount.
TEST(BrontcfgFaultsTest, AFullDiskLeavesTheFileItStoppedAtAsItWas) {
  test::TestBoard board;
  WriteBoard(board);
  ASSERT_EQ(RunBuilder(board, kPaths).exit_code, 0);
  const std::map<std::string, std::string> before = Snapshot(board);
  const std::string qbbs = board.Host("QBBS");
  const std::string saved = board.Host("QBBS.SAVED");
  std::filesystem::rename(qbbs, saved);
  std::filesystem::create_directory(qbbs);
  // Room for the old files and three pages more: a new QUICKCFG.DAT (one
  // page) fits, a new MSGCFG.DAT (eight) does not.
  uintmax_t pages = 3;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(saved)) {
    if (entry.is_regular_file()) pages += (entry.file_size() + 4095) / 4096;
  }
  const std::string options = "size=" + std::to_string(pages * 4096);
  if (mount("tmpfs", qbbs.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  struct Unmount {
    std::string folder;
    ~Unmount() { umount(folder.c_str()); }
  } unmount{qbbs};
  std::filesystem::copy(saved, qbbs, std::filesystem::copy_options::recursive);
  const test::RunResult run = RunBuilder(board, kPaths);
  EXPECT_EQ(run.exit_code, 101) << run.out;
  EXPECT_NE(run.out.find("Problem Writing C:\\QBBS\\MSGCFG.DAT .. DOS Error 101"), std::string::npos) << run.out;
  ExpectUnchanged(board, before, "full disk");
}

}  // namespace
}  // namespace bront
