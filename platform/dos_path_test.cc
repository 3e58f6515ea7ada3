/*
 * Translates paths between DOS and host form on a real folder tree in a temporary folder and
 * compares the results with tables of expected pairs. The fixture builds the tree and maps C: to
 * it before each test, and tests that need more drives extend a copy of that table or start an
 * empty one. The working directory, the environment and the process-wide table are shared by the
 * whole process, so a test that changes one of them holds the change in a scoped object or puts
 * the old value back at its end.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing_temp_folder.h"

namespace bront {
namespace {

using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempFolder;

// A board laid out the way dosemu2 and DOSBox leave one: mixed-case names.
class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_.MakeFile("Tag/User.lst", "u");
    disk_.MakeFile("Tag/Status.dat", "s");
    disk_.MakeDir("QBBS");
    // These pairs differ only in case, so the host file system must be case-sensitive, or each
    // pair would be a single file. One pair is created upper case first and the other mixed case
    // first, so the order of creation cannot pass for byte order.
    disk_.MakeFile("Mixed/FILE.DAT");
    disk_.MakeFile("Mixed/file.dat");
    disk_.MakeFile("Mixed/Other.dat");
    disk_.MakeFile("Mixed/OTHER.DAT");
    // Shares its first three letters with Tag, which shows whether a folder is matched as a whole
    // name or merely as leading text.
    disk_.MakeDir("TagX");
    table_.SetDrive('C', disk_.path());
  }

  std::string Host(const std::string& relative) const { return disk_.Host(relative); }

  TempFolder disk_;
  DriveTable table_;
};

struct DosToHostCase {
  std::string dos;
  std::string host;  // relative to the drive folder
};

TEST_F(DosPathTest, AbsoluteDosPathsMatchEachNameIgnoringCase) {
  // The last case passes its length because a string built from the bare literal would stop at the
  // NUL and test nothing: 15 characters, the NUL and 4 more make 20.
  const DosToHostCase cases[] = {
      {"C:\\TAG\\USER.LST", "Tag/User.lst"},
      {"c:\\tag\\user.lst", "Tag/User.lst"},
      {"C:/TAG/USER.LST", "Tag/User.lst"},
      {"C:\\TAG\\\\USER.LST", "Tag/User.lst"},
      {"C:\\TAG\\NEW.DAT", "Tag/NEW.DAT"},           // a new name is kept as written
      {"C:\\NOPE\\TAG\\X.DAT", "NOPE/TAG/X.DAT"},    // below a missing folder nothing is matched
      {"C:\\TAG\\", "Tag/"},
      {"C:\\TAG", "Tag"},
      {"C:\\", ""},
      {"C:\\TAG\\..\\QBBS\\.\\X.DAT", "QBBS/X.DAT"},
      {"C:\\..\\..\\TAG\\USER.LST", "Tag/User.lst"},  // ".." at the root stays at the root
      {"C:\\TAG\\..", ""},
      {"C:\\MIXED\\FILE.DAT", "Mixed/FILE.DAT"},     // an exact match wins
      {"C:\\MIXED\\file.dat", "Mixed/file.dat"},
      {"C:\\MIXED\\File.Dat", "Mixed/FILE.DAT"},     // else the first spelling in byte order
      {"C:\\MIXED\\other.dat", "Mixed/OTHER.DAT"},
      {"C:\\TAGX\\", "TagX/"},
      {std::string("C:\\TAG\\USER.LST\0.BAK", 20), "Tag/User.lst"},  // a DOS name ends at NUL
  };
  for (const DosToHostCase& c : cases) {
    SCOPED_TRACE(c.dos);
    std::optional<std::string> host = table_.DosToHost(c.dos);
    // Ends the test before the next line can dereference an empty result.
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ(*host, Host(c.host));
  }
}

TEST_F(DosPathTest, DriveWithoutFolderHasNoHostPath) {
  EXPECT_FALSE(table_.DosToHost("D:\\X.DAT").has_value());
  // A digit before the colon is no drive letter, and the text is not taken as a relative name
  // either.
  EXPECT_FALSE(table_.DosToHost("1:\\X.DAT").has_value());
  EXPECT_FALSE(table_.HostFolder('D').has_value());
  EXPECT_EQ(table_.HostFolder('c'), disk_.path());
}

TEST_F(DosPathTest, DriveFolderWithOrWithoutTrailingSlash) {
  DriveTable with_slash;
  with_slash.SetDrive('C', disk_.path() + "/");
  EXPECT_EQ(with_slash.HostFolder('C'), disk_.path());
  EXPECT_EQ(with_slash.DosToHost("C:\\TAG\\USER.LST"), Host("Tag/User.lst"));
  EXPECT_EQ(with_slash.HostToDos(Host("Tag/User.lst")), "C:\\Tag\\User.lst");
}

TEST_F(DosPathTest, RelativePathsStartAtTheCurrentDirectory) {
  DriveTable table = table_;
  // Added to a copy, so table_ keeps C: alone. The current directory below lies in C: only, which
  // is why D:NEW.DAT starts from the root of D:.
  table.SetDrive('D', Host("QBBS"));
  ScopedCwd cwd(Host("Tag"));
  // The path with three ".." starts in C:\Tag\: the first one reaches the root and the other two
  // stay there, so TAG is then looked up from the root. The empty path is the current directory
  // and so ends in a separator.
  const DosToHostCase cases[] = {
      {"USER.LST", "Tag/User.lst"},
      {"user.lst", "Tag/User.lst"},
      {".\\USER.LST", "Tag/User.lst"},
      {"C:USER.LST", "Tag/User.lst"},
      {"", "Tag/"},
      {"..\\", ""},
      {"..\\QBBS\\", "QBBS/"},
      {"..\\..\\..\\TAG\\STATUS.DAT", "Tag/Status.dat"},
      {"\\MIXED\\FILE.DAT", "Mixed/FILE.DAT"},
      {"SUB\\NEW.DAT", "Tag/SUB/NEW.DAT"},
      {"D:NEW.DAT", "QBBS/NEW.DAT"},  // another drive's current directory is its root
      {"D:\\NEW.DAT", "QBBS/NEW.DAT"},
  };
  for (const DosToHostCase& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(table.DosToHost(c.dos), Host(c.host));
  }
}

TEST_F(DosPathTest, FullDosPathResolvesFromTheCurrentDirectory) {
  ScopedCwd cwd(Host("Tag"));
  // The part taken from the current directory has the host spelling, Tag, while typed names stay
  // as typed: in c:\qbbs\.\x\..\y the drive letter is raised, "." drops out and ".." cancels x,
  // leaving C:\qbbs\y although the folder is QBBS.
  const std::pair<std::string, std::string> cases[] = {
      {"USER.LST", "C:\\Tag\\USER.LST"},
      {"..\\QBBS\\", "C:\\QBBS\\"},
      {"..\\..", "C:\\"},
      {"", "C:\\Tag\\"},
      {"C:", "C:\\Tag\\"},
      {"\\", "C:\\"},
      {"c:\\qbbs\\.\\x\\..\\y", "C:\\qbbs\\y"},
      {".", "C:\\Tag\\"},
  };
  for (const auto& [dos, full] : cases) {
    SCOPED_TRACE(dos);
    EXPECT_EQ(table_.FullDosPath(dos), full);
  }
}

TEST_F(DosPathTest, CurrentDirectorySeenThroughTheTable) {
  {
    ScopedCwd cwd(Host("QBBS"));
    EXPECT_EQ(table_.CurrentDosDirectory(), "C:\\QBBS\\");
  }
  {
    ScopedCwd cwd(disk_.path());
    EXPECT_EQ(table_.CurrentDosDirectory(), "C:\\");
  }
}

TEST_F(DosPathTest, NoCurrentDirectoryWhenNoDriveHoldsIt) {
  DriveTable table;
  table.SetDrive('D', Host("Tag"));
  ScopedCwd cwd(Host("QBBS"));
  EXPECT_FALSE(table.CurrentDosDirectory().has_value());
  EXPECT_FALSE(table.DosToHost("USER.LST").has_value());
  // A path from the root without a letter still needs the current directory to tell its drive; the
  // next one names its drive and works without it.
  EXPECT_FALSE(table.DosToHost("\\USER.LST").has_value());
  EXPECT_EQ(table.DosToHost("D:USER.LST"), Host("Tag/User.lst"));
}

TEST_F(DosPathTest, DriveFolderReachedThroughASymbolicLink) {
  std::filesystem::create_directory_symlink(disk_.path(), Host("Link"));
  DriveTable table;
  table.SetDrive('C', Host("Link"));
  ScopedCwd cwd(Host("QBBS"));  // the kernel reports the resolved path
  EXPECT_EQ(table.CurrentDosDirectory(), "C:\\QBBS\\");
  // The current directory is found through the resolved folder, but the result is built on the
  // folder as it was given, with Link in it.
  EXPECT_EQ(table.DosToHost("..\\TAG\\USER.LST"), Host("Link/Tag/User.lst"));
}

TEST_F(DosPathTest, HostToDosTakesTheDriveWithTheLongestFolder) {
  DriveTable table = table_;
  table.SetDrive('D', Host("Tag"));
  // This folder is never created: the drive is chosen by comparing path text. Tag/User.lst lies in
  // both C: and D:, and the longer folder gives D:\User.lst, not C:\Tag\User.lst. A host name
  // containing a backslash has no DOS form, since it would read as two names.
  table.SetDrive('E', Host("Tag/Deeper"));
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {Host("Tag/User.lst"), "D:\\User.lst"},
      {Host("Tag/"), "D:\\"},
      {Host("Tag"), "D:\\"},
      {Host("Tag/Deeper/X"), "E:\\X"},
      {Host("TagX/Y"), "C:\\TagX\\Y"},  // folders end at a separator, not inside a name
      {Host("QBBS/"), "C:\\QBBS\\"},
      {Host("QBBS/../Tag/./User.lst"), "D:\\User.lst"},
      {disk_.path(), "C:\\"},
      {"/", std::nullopt},
      {"relative/x", std::nullopt},
      {"", std::nullopt},
      {Host("QBBS/back\\slash"), std::nullopt},
  };
  for (const auto& [host, dos] : cases) {
    SCOPED_TRACE(host);
    EXPECT_EQ(table.HostToDos(host), dos);
  }
}

TEST(DriveTableFromEnvironment, RootIsDriveCWhenNoVariableIsSet) {
  // Kept until the test ends, because an object local to the loop body would be gone after each
  // round. All 26 must be unset, as a single one left over would turn off the default for C:.
  std::vector<std::unique_ptr<ScopedEnv>> cleared;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    cleared.push_back(std::make_unique<ScopedEnv>(std::string("BRONT_DRIVE_") + letter, std::nullopt));
  }
  DriveTable table = DriveTable::FromEnvironment();
  EXPECT_EQ(table.HostFolder('C'), "/");
  EXPECT_FALSE(table.HostFolder('D').has_value());
  EXPECT_EQ(table.HostToDos("/srv/bbs/QBBS/"), "C:\\srv\\bbs\\QBBS\\");
  EXPECT_EQ(table.DosToHost("C:\\"), "/");
}

TEST(DriveTableFromEnvironment, EachVariableNamesOneDrive) {
  std::vector<std::unique_ptr<ScopedEnv>> cleared;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    cleared.push_back(std::make_unique<ScopedEnv>(std::string("BRONT_DRIVE_") + letter, std::nullopt));
  }
  // Set after the loop, which would otherwise clear them again.
  ScopedEnv d("BRONT_DRIVE_D", "/srv/bbs/d/");
  ScopedEnv z("BRONT_DRIVE_Z", "/srv/bbs/z");
  DriveTable table = DriveTable::FromEnvironment();
  // One variable is enough to end the default, so C: has no folder here.
  EXPECT_FALSE(table.HostFolder('C').has_value());
  EXPECT_EQ(table.HostFolder('D'), "/srv/bbs/d");
  EXPECT_EQ(table.HostFolder('Z'), "/srv/bbs/z");
  EXPECT_EQ(table.HostToDos("/srv/bbs/d/QBBS/X"), "D:\\QBBS\\X");
  EXPECT_FALSE(table.HostToDos("/srv/other").has_value());
}

TEST_F(DosPathTest, ArgumentsStartingWithSlashAreHostPaths) {
  // A copy, because Drives() returns a reference to the very table that SetDrives replaces. The
  // checks in between do not end the test when they fail, so the old table is put back in that
  // case too.
  DriveTable saved = Drives();
  SetDrives(table_);
  EXPECT_EQ(DosFormOfArgument(Host("Tag/")), "C:\\Tag\\");
  EXPECT_EQ(DosFormOfArgument("/nowhere/x"), "/nowhere/x");  // no drive holds it: unchanged
  EXPECT_EQ(DosFormOfArgument("TAG\\"), "TAG\\");
  EXPECT_EQ(DosFormOfArgument("C:\\TAG\\"), "C:\\TAG\\");
  EXPECT_EQ(DosFormOfArgument(""), "");
  SetDrives(saved);
}

TEST(IsFullDosPath, OnlyPathsFromADrivesRoot) {
  struct Case {
    const char* path;
    bool full;
  };
  const Case cases[] = {
      {"C:\\QBBS\\", true}, {"c:\\", true},    {"Z:\\X", true},   {"C:QBBS\\", false}, {"\\QBBS\\", false},
      {"QBBS\\", false},    {"..\\TAG", false}, {"C:", false},     {"", false},         {"1:\\X", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFullDosPath(c.path), c.full) << c.path;
}

}  // namespace
}  // namespace bront
