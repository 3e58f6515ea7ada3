/*
 * Checks how a TAG file board becomes a QuickBBS file area and how its list becomes FILES.BBS
 * text. The first tests write raw bytes at fixed offsets into records in memory, then compare the
 * returned paths and area bytes. The list tests need real files, so their fixture maps drive C: to
 * a temporary folder, writes a list there, converts it and reads the text back. The drive table
 * outlives a test, so the fixture sets it before each one and puts the environment's table back
 * afterwards.
 */
#include "builder/file_areas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/testing_temp_folder.h"

namespace bront {
namespace {

// Stores a length-prefixed string: the length in byte 0, the text from byte 1. Nothing is checked,
// so the text must fit its field or it runs into the next one.
void PutString(uint8_t* field, const std::string& text) {
  field[0] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), field + 1);
}
std::string Text(const QbbsFileArea& area, size_t offset) {
  return std::string(reinterpret_cast<const char*>(area.bytes.data()) + offset + 1, area.bytes[offset]);
}

// A file board by the FBOARDS.DAT record table's offsets.
TagFileBoard MakeBoard(const std::string& name, const std::string& list_name, const std::string& area_path,
                       uint8_t options = 0, uint8_t level = 0, char letter = 'A', uint8_t flags = 0) {
  // The name has bytes 0 to 39, so at most 39 characters; the list name has 40 to 48, at most 8;
  // the path starts at 49 and must end before the option byte at 127.
  TagFileBoard board;
  PutString(&board.bytes[0], name);
  PutString(&board.bytes[40], list_name);
  PutString(&board.bytes[49], area_path);
  board.bytes[127] = options;
  board.bytes[128] = level;
  board.bytes[130] = static_cast<uint8_t>(letter);
  board.bytes[131] = flags;
  return board;
}

TagStatus StatusWithPaths() {
  TagStatus status;
  PutString(&status.bytes[0], "C:\\TAG\\A\\");
  PutString(&status.bytes[762], "C:\\TAG\\C\\");
  PutString(&status.bytes[814], "C:\\TAG\\D\\");
  return status;
}

TEST(FileAreaPathsTest, ThePrefixMarkChoosesTheTagDirectory) {
  struct Case {
    std::string list_name;
    int64_t record;
    std::string list_file;
    std::string files_bbs;
  };
  // A mark counts only as the first character, so X@Y uses the area path, as an empty name does. A
  // lone @ leaves nothing for the list name and gives .DIR in PathD.
  const std::vector<Case> cases = {
      {"@NEW", 7, "C:\\TAG\\D\\NEW.DIR", "C:\\TAG\\D\\FB7.BBS"},
      {"+UPLOADS", 0, "C:\\TAG\\A\\UPLOADS.DIR", "C:\\TAG\\A\\FB0.BBS"},
      {"`GAMES", 12, "C:\\TAG\\C\\GAMES.DIR", "C:\\TAG\\C\\FB12.BBS"},
      {"UTILS", 3, "D:\\FILES\\UTIL\\UTILS.DIR", "D:\\FILES\\UTIL\\FILES.BBS"},
      {"", 4, "D:\\FILES\\UTIL\\.DIR", "D:\\FILES\\UTIL\\FILES.BBS"},
      {"@", 5, "C:\\TAG\\D\\.DIR", "C:\\TAG\\D\\FB5.BBS"},
      {"X@Y", 6, "D:\\FILES\\UTIL\\X@Y.DIR", "D:\\FILES\\UTIL\\FILES.BBS"},
  };
  const TagStatus status = StatusWithPaths();
  for (const Case& c : cases) {
    const FileAreaPaths paths = FormFileAreaPaths(MakeBoard("Area", c.list_name, "D:\\FILES\\UTIL\\"), c.record, status);
    EXPECT_EQ(paths.list_file, c.list_file) << c.list_name;
    EXPECT_EQ(paths.files_bbs, c.files_bbs) << c.list_name;
  }
}

TEST(FileAreaPathsTest, DirectoriesAreUsedAsStored) {
  TagStatus status;
  PutString(&status.bytes[814], "c:\\tag");  // no backslash added, case kept
  const FileAreaPaths paths = FormFileAreaPaths(MakeBoard("A", "@new", "x"), 2, status);
  EXPECT_EQ(paths.list_file, "c:\\tagnew.DIR");
  EXPECT_EQ(paths.files_bbs, "c:\\tagFB2.BBS");
}

TEST(BuildFileAreaTest, WritesTheFieldsAtTheirOffsets) {
  // The literal is split after \x03 because a hex escape takes every hex digit that follows, and
  // the 3 would be swallowed.
  const QbbsFileArea area = BuildFileArea(MakeBoard("\x03" "3Utilities", "UTILS", "D:\\FILES\\UTIL\\", 0, 50, 'C', 1),
                                          "D:\\FILES\\UTIL\\FILES.BBS");
  EXPECT_EQ(Text(area, 0), "Utilities");
  EXPECT_EQ(Text(area, 67), "D:\\FILES\\UTIL\\");
  EXPECT_EQ(Text(area, 134), "D:\\FILES\\UTIL\\FILES.BBS");
  EXPECT_EQ(area.bytes[201], 1);
  EXPECT_EQ(area.bytes[202], 1);
  EXPECT_EQ(area.bytes[203], 1);
  // The same six bytes are expected at 204, 210 and 216: the board's one level and letter fill all
  // three.
  const std::vector<uint8_t> access = {50, 0, 0x09, 0, 0, 0};  // bit 0 and bit 3 (C)
  for (size_t offset : {204u, 210u, 216u}) {
    EXPECT_EQ(std::vector<uint8_t>(area.bytes.begin() + offset, area.bytes.begin() + offset + 6), access) << offset;
  }
  for (size_t offset = 222; offset < 234; ++offset) EXPECT_EQ(area.bytes[offset], 0) << offset;
  for (size_t offset = 1 + 9; offset < 67; ++offset) EXPECT_EQ(area.bytes[offset], 0) << offset;
}

TEST(BuildFileAreaTest, OptionAndFlagBitsTakeOnlyBitZero) {
  struct Case {
    uint8_t options;
    uint8_t flags;
    uint8_t byte201;
    uint8_t byte202;
  };
  // Byte 201 is the inverse of option bit 0, while bytes 202 and 203 copy flag bit 0. 0xFE has
  // every bit but that one set and so gives the same result as 0.
  const std::vector<Case> cases = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0xFE, 0xFE, 1, 0}, {0xFF, 0xFF, 0, 1}, {2, 3, 1, 1}};
  for (const Case& c : cases) {
    const QbbsFileArea area = BuildFileArea(MakeBoard("A", "L", "P\\", c.options, 0, 'A', c.flags), "P\\FILES.BBS");
    EXPECT_EQ(area.bytes[201], c.byte201) << int(c.options);
    EXPECT_EQ(area.bytes[202], c.byte202) << int(c.flags);
    EXPECT_EQ(area.bytes[203], c.byte202) << int(c.flags);
  }
}

TEST(BuildFileAreaTest, NamesWithoutVisibleTextAndLongTexts) {
  struct Case {
    std::string name;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"", "Blank Area Name In TAG!"},
      {"\x03" "1", "Blank Area Name In TAG!"},
      {"\x03" "1\x03" "2Files", "Files"},
      {std::string(39, 'N'), std::string(39, 'N')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(BuildFileArea(MakeBoard(c.name, "L", "P\\"), "P\\FILES.BBS"), 0), c.written) << c.name;
  }
  // The path is 3 + 70 + 1 = 74 characters and each field holds 66, so both are cut inside the run
  // of P and FILES.BBS is lost, which makes them equal.
  const std::string long_path = "C:\\" + std::string(70, 'P') + "\\";
  const QbbsFileArea area = BuildFileArea(MakeBoard("A", "L", long_path), long_path + "FILES.BBS");
  EXPECT_EQ(Text(area, 67), long_path.substr(0, 66));
  EXPECT_EQ(Text(area, 134), long_path.substr(0, 66));
}

// A name is looked at two words at a time: a separator, or two dots (also
// with a blank or NUL between them), at any place of a name of any length is
// still found, and a name without is a file's.
TEST(IsListFileNameTest, ASeparatorOrTwoDotsAnywhereMakeAPath) {
  for (size_t size = 1; size <= 16; ++size) {
    const std::string plain(size, 'N');
    EXPECT_TRUE(IsListFileName(plain)) << plain;
    for (size_t at = 0; at < size; ++at) {
      for (const char separator : {'\\', '/', ':'}) {
        std::string name = plain;
        name[at] = separator;
        EXPECT_FALSE(IsListFileName(name)) << name;
      }
      std::string one_dot = plain;
      one_dot[at] = '.';
      EXPECT_TRUE(IsListFileName(one_dot)) << one_dot;
      if (at + 1 < size) {
        std::string dots = one_dot;
        dots[at + 1] = '.';
        EXPECT_FALSE(IsListFileName(dots)) << dots;
      }
      // A blank or NUL is left out of the check, so "N. .N" counts as two dots in a row. The
      // pattern needs three places, hence the skip near the end of the name.
      for (const char between : {' ', '\0'}) {
        if (at + 2 >= size) continue;
        std::string spaced = one_dot;
        spaced[at + 1] = between;
        spaced[at + 2] = '.';
        EXPECT_FALSE(IsListFileName(spaced)) << size << " " << at;
      }
    }
  }
}

TEST(BlankFileAreaCountTest, FillsUpToRecord199) {
  struct Case {
    int64_t last_written;
    int64_t blanks;
  };
  // Areas and blanks together make records 0 to 199. With 5 written last, six records exist and
  // 194 blanks complete the 200; 250 would give -51 and so yields none.
  for (const Case& c : std::vector<Case>{{-1, 200}, {0, 199}, {5, 194}, {198, 1}, {199, 0}, {250, 0}}) {
    EXPECT_EQ(BlankFileAreaCount(c.last_written), c.blanks) << c.last_written;
  }
}

// The list conversion on real files in a temporary drive C:.
class ConvertFileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DriveTable table;
    table.SetDrive('C', folder.path());
    SetDrives(table);
  }
  void TearDown() override { SetDrives(DriveTable::FromEnvironment()); }

  // A list entry; `length_byte` overrides the name's stored length.
  static std::string Entry(const std::string& name_field, const std::string& description, int length_byte = -1) {
    // An entry is 147 bytes: name length at 0, name in 1 to 12, description length at 13,
    // description from 14. Each replace swaps equal lengths, so the record keeps its size while
    // the texts fit.
    std::string record(147, '\0');
    record[0] = static_cast<char>(length_byte >= 0 ? length_byte : static_cast<int>(name_field.size()));
    record.replace(1, name_field.size(), name_field);
    record[13] = static_cast<char>(description.size());
    record.replace(14, description.size(), description);
    return record;
  }

  std::string Convert(const std::string& list_bytes) {
    folder.MakeFile("LIST.DIR", list_bytes);
    DosFile list(147);
    EXPECT_TRUE(list.Open("C:\\LIST.DIR", 0x20));
    DosFile out(1);
    EXPECT_TRUE(out.Create("C:\\FILES.BBS"));
    EXPECT_EQ(ConvertFileList(list, out), 0);
    out.Close();
    list.Close();
    return folder.ReadFile("FILES.BBS");
  }

  testing::TempFolder folder;
};

TEST_F(ConvertFileListTest, WritesOneLinePerEntryAfterTheHeader) {
  // The first entry only fills record 0, which the conversion skips. The explicit count of 12
  // keeps the two NULs in the string, and the length byte of 200 must be cut to the 12-byte field.
  // Names are padded to 12 and followed by one blank, so descriptions start at column 14.
  const std::string list = Entry("HEADER", "never shown") + Entry("DOOM.ZIP", "A game") +
                           Entry(std::string("TEN45678.Z\0\0", 12), "Ten letters") +
                           Entry("  SPACED.TXT", "\x03" "4Coloured") + Entry("TWELVE78.ZIP", "Twelve") +
                           Entry("OVERLONG.ZIP", "Length byte past the field", 200) + Entry("X", "");
  EXPECT_EQ(Convert(list),
            "DOOM.ZIP     A game\r\n"
            "TEN45678.Z   Ten letters\r\n"
            "SPACED.TXT   \x03" "4Coloured\r\n"
            "TWELVE78.ZIP Twelve\r\n"
            "OVERLONG.ZIP Length byte past the field\r\n"
            "X            \r\n");
}

TEST_F(ConvertFileListTest, ALineBreakInADescriptionBecomesABlank) {
  // CR, LF and 0x1A each turn into one blank. Left in, the CR LF would start a line that reads as
  // an entry for FAKE.ZIP.
  const std::string list = Entry("H", "") + Entry("A.ZIP", "one\r\nFAKE.ZIP  two\x1a" "end");
  EXPECT_EQ(Convert(list), "A.ZIP        one  FAKE.ZIP  two end\r\n");
}

TEST_F(ConvertFileListTest, AListWithOnlyItsHeaderOrNothingGivesAnEmptyText) {
  EXPECT_EQ(Convert(Entry("H", "x")), "");
  EXPECT_EQ(Convert(""), "");
  // A partial entry after the last whole one is not an entry.
  EXPECT_EQ(Convert(Entry("H", "x") + Entry("A", "a") + std::string(100, 'Z')), "A            a\r\n");
}

}  // namespace
}  // namespace bront
