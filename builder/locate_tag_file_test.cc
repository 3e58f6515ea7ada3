/*
 * Checks the order in which LocateTagFile tries its directories, on a temporary folder mapped as
 * drive C:. Each test starts with folders A, C, D and S and a status record naming the first
 * three, while S is passed in as the directory of STATUS.DAT.
 */
#include "builder/locate_tag_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/testing_temp_folder.h"

namespace bront {
namespace {

void PutString(uint8_t* field, const std::string& text) {
  field[0] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), field + 1);
}

class LocateTagFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DriveTable table;
    table.SetDrive('C', folder.path());
    SetDrives(table);
    PutString(&status.bytes[0], "C:\\A\\");    // PathA
    PutString(&status.bytes[762], "C:\\C\\");  // PathC
    PutString(&status.bytes[814], "C:\\D\\");  // PathD
    for (const char* dir : {"A", "C", "D", "S"}) folder.MakeDir(dir);
  }
  void TearDown() override { SetDrives(DriveTable::FromEnvironment()); }

  testing::TempFolder folder;
  TagStatus status;
};

TEST_F(LocateTagFileTest, TriesPathDPathCPathAThenTheStatusDirectory) {
  struct Case {
    std::vector<std::string> holders;  // folders holding the file
    std::string found;
  };
  const std::vector<Case> cases = {
      {{"D", "C", "A", "S"}, "C:\\D\\"},
      {{"C", "A", "S"}, "C:\\C\\"},
      {{"A", "S"}, "C:\\A\\"},
      {{"S"}, "C:\\S\\"},
      {{}, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case needs a new file name, since files from earlier cases stay in the folders: the
    // first case leaves one in D, which would hide every later answer.
    const std::string name = "FILE" + std::to_string(n++) + ".DAT";
    for (const std::string& holder : c.holders) folder.MakeFile(holder + "/" + name, "x");
    EXPECT_EQ(LocateTagFile(status, name, "C:\\S\\"), c.found) << name;
  }
}

TEST_F(LocateTagFileTest, UsesTheStoredDirectoriesWithoutAddingABackslash) {
  PutString(&status.bytes[814], "C:\\D");  // PathD without its backslash: C:\DMODEM.DAT
  folder.MakeFile("DMODEM.DAT", "x");
  EXPECT_EQ(LocateTagFile(status, "MODEM.DAT", "C:\\S\\"), "C:\\D");
}

TEST_F(LocateTagFileTest, NeverLooksInTheCurrentDirectoryOrTheSearchPath) {
  // The file lies in the folder that is made current, yet in none of the four directories, so the
  // answer must be empty.
  folder.MakeFile("USER.LST", "x");
  testing::ScopedCwd cwd(folder.path());
  EXPECT_EQ(LocateTagFile(status, "USER.LST", "C:\\S\\"), "");
}

}  // namespace
}  // namespace bront
