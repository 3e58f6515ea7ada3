// brontcfg run on whole boards in temporary folders: the bytes of every file
// it writes, its screen and its exit codes.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/brontcfg_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/test_board.h"

namespace bront {
namespace {

using fixture::Address;
using fixture::Bytes;
using fixture::FileBoard;
using fixture::FileEntry;
using fixture::Join;
using fixture::MsgBoard;
using fixture::MsgBoardFields;
using fixture::RunBuilder;
using fixture::TextAt;
using fixture::WordAt;

// The folder arguments of an ordinary run, in the order the program takes them: TAG's folder, then
// the Hudson message base. Tests that need a switch add it as a third argument.
const std::vector<std::string> kPaths = {"C:\\TAG\\", "C:\\QBBS\\MSG\\"};

// Looks for the text anywhere in the captured standard output, so it proves neither place nor
// order. On failure the whole screen is printed, since the missing text alone would not tell how
// far the run came.
void ExpectShown(const test::RunResult& run, const std::string& text) {
  EXPECT_NE(run.out.find(text), std::string::npos) << "missing on the screen: " << text << "\n--- screen:\n" << run.out;
}
void ExpectNotShown(const test::RunResult& run, const std::string& text) {
  EXPECT_EQ(run.out.find(text), std::string::npos) << "unexpected on the screen: " << text;
}

// Splits at CR LF and marks a tail without one, so that a lone LF or an unfinished last line fails
// the comparison: "a\r\nb" gives "a" and "b<no CR LF>". A final CR LF adds no empty line, and an
// empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Temporary files of replacements anywhere on the board (none may outlive a run).
std::vector<std::string> LeftBehind(const test::TestBoard& board) {
  std::vector<std::string> names;
  // The walk covers the whole board, because replacements are made beside their targets and these
  // lie in several folders.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.root())) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp") names.push_back(entry.path().string());
  }
  return names;
}

// The message boards of the realistic board, in MBOARDS.DAT order.
std::vector<Bytes> RealisticMessageBoards() {
  // The same address as the board's own in the status record. It is entry 0 of the address table,
  // so General must not add a second entry for it.
  const Address main{1, 100, 1, 0};
  std::vector<Bytes> boards = {
      MsgBoard(MsgBoardFields("General").Kind(1).Hudson(1).Net(main)),
      MsgBoard(MsgBoardFields("\x03" "4Net Echo").Kind(0).Hudson(5).Net({2, 200, 2, 0})),
      MsgBoard(MsgBoardFields("Netmail").Kind(3).Hudson(7).Origin("\x03" "2My Origin").Net({2, 200, 3, 0})
                   .KindsCode(1).Mode(2)),
      // Another format in the Hudson directory: no area, but its address is collected.
      MsgBoard(MsgBoardFields("Squish Area").Format(1).Hudson(3).Net({3, 300, 3, 0})),
      MsgBoard(MsgBoardFields("Conflict").Hudson(4).Path("C:\\QBBS\\MSG").Net({8, 8, 8, 8})),
      MsgBoard(MsgBoardFields("\x03" "1\x03" "2").Kind(2).Hudson(9).KindsCode(0).Mode(7)),
      MsgBoard(MsgBoardFields("Shared").Kind(4).Hudson(5).KindsCode(1)),
      MsgBoard(MsgBoardFields("Bad Number").Hudson(0)),
  };
  // Nine more addresses: with the three above, the first seven fill the table.
  for (int16_t n = 1; n <= 9; ++n) {
    // Echo B1 to Echo B9 go to Hudson boards 20 to 28 with the addresses 4:400/1 to 4:400/9.
    // Keeping the number in both places lets the tests compute which record holds which address.
    boards.push_back(MsgBoard(MsgBoardFields("Echo B" + std::to_string(n)).Hudson(static_cast<uint8_t>(19 + n))
                                  .Net({4, 400, n, 0})));
  }
  return boards;
}

// The file boards of the realistic board and their lists.
void WriteRealisticFileBoards(const test::TestBoard& board) {
  // The first character of the list name chooses the folder of the list: @ is TAG\DATA, + is TAG,
  // ` is TAG\CDIR, and a plain name lies in the board's own file folder. Gone and Lost have no
  // list on purpose, one for a plain name and one for a prefixed name.
  board.Write("TAG\\DATA\\FBOARDS.DAT",
              Join({FileBoard("New Uploads", "@NEW", "C:\\FILES\\NEW\\", 10, 'A'),
                    FileBoard("\x03" "3Archives", "+ARC", "C:\\FILES\\ARC\\", 20, 'B'),
                    FileBoard("Games", "`GAMES", "C:\\FILES\\GAMES\\", 30, 'C'),
                    FileBoard("Utilities", "UTILS", "C:\\FILES\\UTIL\\", 40, 'Z'),
                    FileBoard("Gone", "GONE", "C:\\FILES\\GONE\\", 50, 'D'),
                    FileBoard("", "HDR", "C:\\FILES\\HDR\\", 60, 'E'),
                    FileBoard("Lost", "@LOST", "C:\\FILES\\LOST\\", 70, 'F')}));
  // The first entry of a list is a header and gives no line. The others try the edges of a record:
  // a name padded with zero bytes, a length byte of 200 that exceeds its field, and a description
  // with CR, LF and Ctrl-Z, which could break a line or end the text early.
  board.Write("TAG\\DATA\\NEW.DIR",
              Join({FileEntry("HEADER", "not an entry"), FileEntry("DOOM.ZIP", "A game"),
                    FileEntry(std::string("TEN45678.Z\0\0", 12), "Ten letters"),
                    FileEntry("OVERLONG.ZIP", "Length byte past the field", 200),
                    FileEntry("CRLF.TXT", "one\r\nFAKE.ZIP two\x1a")}));
  // The blanks around the name have to go, while the colour code in the description has to stay.
  board.Write("TAG\\ARC.DIR", Join({FileEntry("H", ""), FileEntry(" PAK.ARC ", "\x03" "4Coloured")}));
  board.Write("TAG\\CDIR\\GAMES.DIR", Join({FileEntry("H", ""), FileEntry("CHESS.ZIP", "Chess")}));
  board.Write("FILES\\UTIL\\UTILS.DIR", Join({FileEntry("H", ""), FileEntry("PKZ204G.EXE", "Zip")}));
  // A list with nothing but its header still counts as found, unlike the folder made below, which
  // has no list in it.
  board.Write("FILES\\HDR\\HDR.DIR", FileEntry("H", "header only").str());
  board.MakeDir("FILES\\GONE");
}

// The builder runs once in SetUp for each test, on a fresh board, and the tests then look at
// different results of that run. A change to the boards above or to the words set here shifts the
// expectations of several tests at once.
class RealisticBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::WriteBasicBoard(board);
    Bytes status = fixture::Status();
    // 40000 does not fit a signed 16-bit word, so a reader that took the time as signed would
    // print -25536 in LIMITS.CTL.
    status.Word(3685 + 2 * 10, 40000);  // LevelTime of level 10
    status.Word(3685 + 2 * 255, 7);
    board.Write("TAG\\STATUS.DAT", status.str());
    board.Write("TAG\\DATA\\MBOARDS.DAT", Join(RealisticMessageBoards()));
    WriteRealisticFileBoards(board);
    Bytes slk(512);
    // One word for each of the 256 levels fills the 512 bytes. The next line then changes level
    // 10, at byte 20, and level 255, at byte 510, so that the ends and a middle value can be told
    // apart.
    for (int level = 0; level < 256; ++level) slk.Word(2 * level, 850);
    slk.Word(20, 300).Word(510, 0x8000);
    board.Write("QBBS\\SLK.DAT", slk.str());
    run = RunBuilder(board, kPaths);
  }

  test::TestBoard board;
  test::RunResult run;
};

// Checks that the stages reach their end. The absence of "Please Enter" shows that folders given
// as arguments are not asked for again.
TEST_F(RealisticBoardTest, EndsWithZeroAndTheFinalReport) {
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  ExpectShown(run, "Share Detected, File Sharing Mode Established..");
  ExpectShown(run, "       Brontcfg... A TAG To Blue Wave Conversion Utility V4.1");
  ExpectShown(run, "Building QUICKCFG.DAT For Node3.......");
  ExpectShown(run, "Building MSGCFG.DAT.......");
  ExpectShown(run, "Building FILECFG.DAT and FILES.BBS System .......");
  ExpectShown(run, " Comparing USERS.BBS To USERS.LST...");
  ExpectShown(run, "Building LIMITS.CTL.......");
  ExpectShown(run, "Conversion Complete.. QuickBBS V2.75 Files generated :");
  ExpectShown(run, "QBBS Node Path = C:\\QBBS\\");
  ExpectNotShown(run, "Please Enter");
}

// Reads the file by byte offset instead of through the program's own record type, so a field that
// moves or changes size is caught even when writer and reader agree with each other.
TEST_F(RealisticBoardTest, QuickCfgHoldsTheNodeAndTheAddressTable) {
  const std::string cfg = board.Read("QBBS\\QUICKCFG.DAT");
  ASSERT_EQ(cfg.size(), 2084u);
  EXPECT_EQ(WordAt(cfg, 0), 3);
  EXPECT_EQ(static_cast<uint8_t>(cfg[2]), 3);  // node 3 of a multi-node board
  EXPECT_EQ(WordAt(cfg, 3), 0x21);
  EXPECT_EQ(WordAt(cfg, 5), 0x1234);  // from MODEM.DAT record 1
  EXPECT_EQ(WordAt(cfg, 7), 7);
  EXPECT_EQ(TextAt(cfg, 13), "ATZ1");
  EXPECT_EQ(TextAt(cfg, 84), "ATH1M0");
  EXPECT_EQ(TextAt(cfg, 554), "C:\\QBBS\\MENUS\\");
  EXPECT_EQ(TextAt(cfg, 621), "C:\\QBBS\\TXTFILES\\");
  // This folder is filled because the board has a message board of kind 3. Without one the field
  // stays empty, as the test with the missing modem record shows.
  EXPECT_EQ(TextAt(cfg, 688), "C:\\QBBS\\MSG\\");
  EXPECT_EQ(TextAt(cfg, 755), "C:\\TAG\\IN\\");
  EXPECT_EQ(TextAt(cfg, 822), "C:\\QBBS\\MSG\\");
  EXPECT_EQ(TextAt(cfg, 889), "C:\\TAG\\OUT\\");
  EXPECT_EQ(TextAt(cfg, 956), "C:\\QBBS\\");
  EXPECT_EQ(TextAt(cfg, 1023), "Loading The Bront Test Board Please Wait!");
  EXPECT_EQ(TextAt(cfg, 1236), "The Bront Test Board");
  EXPECT_EQ(WordAt(cfg, 1421), 7);  // the kind-3 board's Hudson board
  EXPECT_EQ(TextAt(cfg, 1443), "Sam Sysop");
  EXPECT_EQ(TextAt(cfg, 1479), "The Bront Test Board");
  EXPECT_EQ(static_cast<uint8_t>(cfg[1531]), 0);  // SHARE is present on the host
  EXPECT_EQ(static_cast<uint8_t>(cfg[1560]), 0x44);
  EXPECT_EQ(static_cast<uint8_t>(cfg[1561]), 0x44);
  EXPECT_EQ(TextAt(cfg, 1566), "ATZ1");
  // Template: level 100 and letter A (bits 0 and 1); sysop: level 255 and letter G (bits 0 and 7).
  EXPECT_EQ(cfg.substr(1423, 6), std::string("\x64\x00\x03\x00\x00\x00", 6));
  EXPECT_EQ(cfg.substr(1437, 6), std::string("\xff\x00\x81\x00\x00\x00", 6));

  // The table is stored as four arrays of eleven words, not as eleven records: zones from 1333,
  // nets from 1355, nodes from 1377 and points from 1399. Entry 5, for example, has its zone at
  // 1343 and its net at 1365.
  struct Aka {
    int16_t zone, net, node, point;
  };
  // Entry 0 is the main address and the other ten follow in the order of MBOARDS.DAT. The board of
  // another format still gives its 3:300/3, but the board with the conflicting path does not give
  // its 8:8/8.8. That leaves seven places for the nine Echo addresses, so 4:400/8 and 4:400/9 fall
  // out.
  const std::vector<Aka> expected = {{1, 100, 1, 0}, {2, 200, 2, 0}, {2, 200, 3, 0}, {3, 300, 3, 0},
                                     {4, 400, 1, 0}, {4, 400, 2, 0}, {4, 400, 3, 0}, {4, 400, 4, 0},
                                     {4, 400, 5, 0}, {4, 400, 6, 0}, {4, 400, 7, 0}};
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(static_cast<int16_t>(WordAt(cfg, 1333 + 2 * k)), expected[k].zone) << k;
    EXPECT_EQ(static_cast<int16_t>(WordAt(cfg, 1355 + 2 * k)), expected[k].net) << k;
    EXPECT_EQ(static_cast<int16_t>(WordAt(cfg, 1377 + 2 * k)), expected[k].node) << k;
    EXPECT_EQ(static_cast<int16_t>(WordAt(cfg, 1399 + 2 * k)), expected[k].point) << k;
  }
}

// The place of a record follows from the Hudson board number, not from the order of the boards in
// MBOARDS.DAT, so gaps stay as blank records and two boards with one number meet in one record.
TEST_F(RealisticBoardTest, MsgCfgHoldsEachHudsonBoardAtItsNumber) {
  const std::string areas = board.Read("QBBS\\MSGCFG.DAT");
  ASSERT_EQ(areas.size(), 200u * 148);
  // Hudson boards count from 1 and records from 0: board 5 is at byte 148 * 4 = 592.
  auto record = [&](int hudson_board) { return areas.substr(148 * (hudson_board - 1), 148); };
  struct Expect {
    int hudson_board;
    std::string name;
    uint8_t area_type, kinds, mode, aka_index;
    std::string origin;
  };
  // In the rows below, the system name stands as origin where a board has an address entry above 0
  // and no origin text of its own. A board on entry 0 gets an empty origin, and Netmail keeps its
  // own text, without the colour code.
  const std::string system = "The Bront Test Board";
  const std::vector<Expect> written = {
      {1, "General", 2, 1, 0, 0, ""},  // record 0 is type 2; the main address is in no entry
      {5, "Shared", 0, 0, 0, 0, ""},   // the later board on Hudson board 5 wins
      {7, "Netmail", 1, 0, 2, 2, "My Origin"},
      {9, "EMPTY MESSAGE BASE NAME!", 3, 2, 0, 0, ""},
      {20, "Echo B1", 2, 1, 0, 4, system},
      {26, "Echo B7", 2, 1, 0, 10, system},
      {27, "Echo B8", 2, 1, 0, 0, ""},  // the eleventh extra address was dropped
      {28, "Echo B9", 2, 1, 0, 0, ""},
  };
  // The board with a coloured but otherwise empty name gets the substitute name, and its mode 7 is
  // stored as 0, while Netmail's mode 2 is kept.
  for (const Expect& e : written) {
    const std::string r = record(e.hudson_board);
    EXPECT_EQ(TextAt(r, 0), e.name) << e.hudson_board;
    EXPECT_EQ(static_cast<uint8_t>(r[41]), e.area_type) << e.hudson_board;
    EXPECT_EQ(static_cast<uint8_t>(r[42]), e.kinds) << e.hudson_board;
    EXPECT_EQ(static_cast<uint8_t>(r[43]), 0) << e.hudson_board;
    EXPECT_EQ(static_cast<uint8_t>(r[44]), e.mode) << e.hudson_board;
    EXPECT_EQ(static_cast<uint8_t>(r[45]), e.aka_index) << e.hudson_board;
    EXPECT_EQ(TextAt(r, 46), e.origin) << e.hudson_board;
    EXPECT_EQ(WordAt(r, 106), 100) << e.hudson_board;
    EXPECT_EQ(WordAt(r, 108), 200) << e.hudson_board;
    EXPECT_EQ(WordAt(r, 110), 200) << e.hudson_board;
    EXPECT_EQ(r.substr(112, 6), std::string("\x0a\x00\x03\x00\x00\x00", 6)) << e.hudson_board;  // 10, A
    EXPECT_EQ(r.substr(118, 6), std::string("\x14\x00\x05\x00\x00\x00", 6)) << e.hudson_board;  // 20, B
    EXPECT_EQ(r.substr(124, 6), std::string("\x0a\x00\x03\x00\x00\x00", 6)) << e.hudson_board;
    // The last of the four access fields comes from the sysop's level and flags, so it is the same
    // for these boards and differs from the three before it.
    EXPECT_EQ(r.substr(130, 6), std::string("\xff\x00\x81\x00\x00\x00", 6)) << e.hudson_board;  // the sysop
    EXPECT_EQ(r.substr(136, 12), std::string(12, '\0')) << e.hudson_board;
  }
  // Echo B2 .. B6 hold addresses 5 .. 9.
  for (int n = 2; n <= 6; ++n) EXPECT_EQ(static_cast<uint8_t>(record(19 + n)[45]), n + 3) << n;
  // Skipped boards leave their records as 148 zero bytes: 3 (other format), 4 (path conflict).
  for (int unused : {2, 3, 4, 6, 8, 10, 19, 29, 200}) EXPECT_EQ(record(unused), std::string(148, '\0')) << unused;
}

// The screen is where a sysop learns why a board is not in MSGCFG.DAT, so each reason has its own
// text here: another format, a different path and a board number out of range.
TEST_F(RealisticBoardTest, ShowsWhatHappensToEachMessageBoard) {
  ExpectShown(run, "Processing and Writing General Board #1");
  ExpectShown(run, "Processing and Writing Net Echo Board #5");
  ExpectShown(run, "Squish AreaIs Not a RA Style Board.. Skipping");
  ExpectShown(run, "Conflict\n");
  ExpectShown(run, "     message path Conflict! Paths Different..");
  ExpectShown(run, "     Path Specified := C:\\QBBS\\MSG\\");
  // The line end in the text matters: it proves that the board's path is shown as stored, without
  // a final backslash. The paths are compared as text, so this one difference is enough for the
  // conflict.
  ExpectShown(run, "     This Base Path := C:\\QBBS\\MSG\n");
  ExpectShown(run, "     Paths MUST Be The Same!");
  ExpectShown(run, "     You Must Have a NODE Path (.PRM) For Each HMB");
  ExpectShown(run, "     Or Blue Wave Utilities Will Toss Incorrectly!");
  ExpectShown(run, "Processing and Writing EMPTY MESSAGE BASE NAME! Board #9");
  ExpectShown(run, "Bad Number");
  ExpectShown(run, "#0");
  // Hudson board 0 would lie before record 0, so the board may be named on the screen but must not
  // be written.
  ExpectNotShown(run, "Processing and Writing Bad Number");
}

// Two numbers run here and must not be mixed. Areas are packed, with no hole for a board without a
// list, while FBn.BBS carries the board's place in FBOARDS.DAT. The unnamed board is number 5
// there but area 4 here, because Gone was left out.
TEST_F(RealisticBoardTest, FileCfgListsTheBoardsWhoseListsExistThenBlanks) {
  const std::string areas = board.Read("QBBS\\FILECFG.DAT");
  ASSERT_EQ(areas.size(), 199u * 234);  // five areas, then 199 - 5 blank records
  struct Expect {
    std::string name, area_path, list_path;
    uint8_t level, flag_byte0, flag_byte3;
  };
  // The flag bytes follow from the letter: bit 0 is set for each of these boards and a letter adds
  // the bit of its place in the alphabet. A gives 03, E gives 21 hex, and Z is bit 26, which is
  // bit 2 of the fourth byte, so 04.
  const std::vector<Expect> expected = {
      {"New Uploads", "C:\\FILES\\NEW\\", "C:\\TAG\\DATA\\FB0.BBS", 10, 0x03, 0},
      {"Archives", "C:\\FILES\\ARC\\", "C:\\TAG\\FB1.BBS", 20, 0x05, 0},
      {"Games", "C:\\FILES\\GAMES\\", "C:\\TAG\\CDIR\\FB2.BBS", 30, 0x09, 0},
      {"Utilities", "C:\\FILES\\UTIL\\", "C:\\FILES\\UTIL\\FILES.BBS", 40, 0x01, 0x04},
      {"Blank Area Name In TAG!", "C:\\FILES\\HDR\\", "C:\\FILES\\HDR\\FILES.BBS", 60, 0x21, 0},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string r = areas.substr(234 * i, 234);
    const Expect& e = expected[i];
    EXPECT_EQ(TextAt(r, 0), e.name) << i;
    EXPECT_EQ(TextAt(r, 67), e.area_path) << i;
    EXPECT_EQ(TextAt(r, 134), e.list_path) << i;
    EXPECT_EQ(static_cast<uint8_t>(r[201]), 1) << i;  // AreaOptions bit 0 clear
    // The checks on bytes 201 to 203 are the same for the five areas: nothing in a file board of
    // this test changes them.
    EXPECT_EQ(static_cast<uint8_t>(r[202]), 1) << i;  // AreaFlags bit 0 set
    EXPECT_EQ(static_cast<uint8_t>(r[203]), 1) << i;
    // Built by hand as level low, level high and four flag bytes. The high byte can be a plain
    // zero because the levels here are below 256.
    const std::string access{static_cast<char>(e.level), '\0', static_cast<char>(e.flag_byte0), '\0', '\0',
                             static_cast<char>(e.flag_byte3)};
    EXPECT_EQ(r.substr(204, 6), access) << i;
    // One level and one flag letter of the file board fill the three access fields alike.
    EXPECT_EQ(r.substr(210, 6), access) << i;
    EXPECT_EQ(r.substr(216, 6), access) << i;
    EXPECT_EQ(r.substr(222, 12), std::string(12, '\0')) << i;
  }
  // The filler has to be zero bytes throughout, since an area counts as named as soon as its first
  // byte is not 0.
  EXPECT_EQ(areas.substr(234 * 5), std::string(194u * 234, '\0'));
}

// A name is padded to 12 characters and a blank follows, so descriptions begin in column 14:
// DOOM.ZIP is followed by five blanks, OVERLONG.ZIP by one. CR, LF and Ctrl-Z each become one
// blank, which keeps FAKE.ZIP inside the line of CRLF.TXT instead of making it a file of its own.
TEST_F(RealisticBoardTest, WritesEachFilesBbsFromItsList) {
  EXPECT_EQ(board.Read("TAG\\DATA\\FB0.BBS"),
            "DOOM.ZIP     A game\r\n"
            "TEN45678.Z   Ten letters\r\n"
            "OVERLONG.ZIP Length byte past the field\r\n"
            "CRLF.TXT     one  FAKE.ZIP two \r\n");
  EXPECT_EQ(board.Read("TAG\\FB1.BBS"), "PAK.ARC      \x03" "4Coloured\r\n");
  EXPECT_EQ(board.Read("TAG\\CDIR\\FB2.BBS"), "CHESS.ZIP    Chess\r\n");
  EXPECT_EQ(board.Read("FILES\\UTIL\\FILES.BBS"), "PKZ204G.EXE  Zip\r\n");
  // An empty file is not the same as no file: this list was found and had no entries, while the
  // two boards below had no list.
  EXPECT_EQ(board.Read("FILES\\HDR\\FILES.BBS"), "");
  EXPECT_FALSE(board.Exists("FILES\\GONE\\FILES.BBS"));
  EXPECT_FALSE(board.Exists("TAG\\DATA\\FB6.BBS"));
  ExpectShown(run, "New Uploads   Creating C:\\TAG\\DATA\\FB0.BBS");
  ExpectShown(run, "Utilities   Creating C:\\FILES\\UTIL\\FILES.BBS");
}

// The searched path is shown in full for both kinds of list name, so the sysop can see where the
// program looked: the board's own folder for Gone and TAG's data folder for Lost.
TEST_F(RealisticBoardTest, ReportsTheMissingListsInTheMiddleAndAtTheEnd) {
  ExpectShown(run, "    C:\\FILES\\GONE\\GONE.DIR Could Not Be Found!");
  ExpectShown(run, "    C:\\TAG\\DATA\\LOST.DIR Could Not Be Found!");
  ExpectShown(run, "    Although Defined Within TAG This File Area has Not Been Added!");
}

TEST_F(RealisticBoardTest, RebuildsTheUsersFilesInTheHudsonDirectory) {
  ExpectShown(run, "      Rebuilding USERS.BBS...");
  // USERS.BBS has 158 bytes a user and starts with user 1, so the user with number 2 is at byte
  // 158. The number itself is stored in the word at 152.
  const std::string users = board.Read("QBBS\\MSG\\USERS.BBS");
  ASSERT_EQ(users.size(), 2u * 158);
  EXPECT_EQ(TextAt(users, 0), "Sam Sysop");
  EXPECT_EQ(TextAt(users, 36), "Springfield");
  EXPECT_EQ(TextAt(users, 110), "03-07-94");
  EXPECT_EQ(WordAt(users, 132), 255);
  EXPECT_EQ(WordAt(users, 152), 1);
  EXPECT_EQ(TextAt(users, 158), "Zed Zulu");
  EXPECT_EQ(WordAt(users, 158 + 132), 20);
  EXPECT_EQ(WordAt(users, 158 + 152), 2);
  const std::string aliases = board.Read("QBBS\\MSG\\ALIAS.BBS");
  // ALIAS.BBS has one record more than USERS.BBS, because record 0 is a filler. The alias of user
  // n is therefore at 36 * n, while that user's record in USERS.BBS is at 158 * (n - 1).
  ASSERT_EQ(aliases.size(), 3u * 36);
  EXPECT_EQ(TextAt(aliases, 0), "EMPTYRECORD");
  EXPECT_EQ(TextAt(aliases, 36), "Sam");
  EXPECT_EQ(TextAt(aliases, 72), "Zed");
}

// brontcfg reads STATUS.DAT's record and a copy of USER.LST, and lets both
// go before it builds anything: the nodes can update their callers while it
// rebuilds the users files.
TEST_F(RealisticBoardTest, LetsGoOfTheTagFilesBeforeItBuilds) {
  // The run in SetUp left users files that match. Without this removal the second run would find
  // nothing to rebuild, and there would be no write to compare the closes with.
  std::filesystem::remove(board.Host("QBBS\\MSG\\USERS.BBS"));
  // Nothing is read until the run has ended. The kernel queues the events in order meanwhile, and
  // the non-blocking descriptor makes the read loop stop when the queue is empty instead of
  // waiting for more.
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  const int status = inotify_add_watch(fd, board.Host("TAG\\STATUS.DAT").c_str(), IN_CLOSE);
  const int users = inotify_add_watch(fd, board.Host("TAG\\DATA\\USER.LST").c_str(), IN_CLOSE);
  // The folder is watched because USERS.BBS does not exist yet. Events from a folder watch carry
  // the name of the file; those from the two file watches are told apart by their descriptor.
  inotify_add_watch(fd, board.Host("QBBS\\MSG").c_str(), IN_MODIFY);
  const test::RunResult again = RunBuilder(board, kPaths);
  ASSERT_EQ(again.exit_code, 0) << again.out;
  std::vector<std::string> events;
  // The buffer is read through a pointer to inotify_event, so it needs that type's alignment.
  alignas(inotify_event) char buf[8192];
  for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if (e->wd == status) events.push_back("close STATUS.DAT");
      if (e->wd == users) events.push_back("close USER.LST");
      if (e->len > 0 && std::string(e->name) == "USERS.BBS") events.push_back("write USERS.BBS");
      // Events differ in length: the name follows the fixed part and e->len counts it with its
      // padding. A step of the fixed size alone would land inside a name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  close(fd);
  const auto first_write = std::find(events.begin(), events.end(), "write USERS.BBS");
  ASSERT_NE(first_write, events.end());
  // The search ends at the first write, and std::find returns that end when it finds nothing.
  // Inequality thus means that a close came before the first write.
  EXPECT_NE(std::find(events.begin(), first_write, "close STATUS.DAT"), first_write);
  EXPECT_NE(std::find(events.begin(), first_write, "close USER.LST"), first_write);
}

// The files are compared byte for byte as well, since the message alone would not show that a
// matching file was left untouched.
TEST_F(RealisticBoardTest, ASecondRunFindsTheUsersFilesMatching) {
  const std::string users = board.Read("QBBS\\MSG\\USERS.BBS");
  const std::string aliases = board.Read("QBBS\\MSG\\ALIAS.BBS");
  const test::RunResult again = RunBuilder(board, kPaths);
  EXPECT_EQ(again.exit_code, 0);
  ExpectShown(again, "    Files Match....");
  ExpectNotShown(again, "Rebuilding USERS.BBS");
  EXPECT_EQ(board.Read("QBBS\\MSG\\USERS.BBS"), users);
  EXPECT_EQ(board.Read("QBBS\\MSG\\ALIAS.BBS"), aliases);
}

// A line is the level, its minutes from STATUS.DAT and its K from SLK.DAT. The two words are
// printed differently: the time as unsigned, so 40000 stays 40000, and the K as signed, so 8000
// hex becomes -32768.
TEST_F(RealisticBoardTest, LimitsCtlHasALineForEveryLevel) {
  const std::vector<std::string> lines = Lines(board.Read("QBBS\\LIMITS.CTL"));
  ASSERT_EQ(lines.size(), 256u);
  EXPECT_EQ(lines[0], "0 0 850");
  EXPECT_EQ(lines[10], "10 40000 300");
  EXPECT_EQ(lines[11], "11 0 850");
  EXPECT_EQ(lines[255], "255 7 -32768");
}

// A board with only the basic files and one message board, changed per test.
class SmallBoardTest : public ::testing::Test {
 protected:
  // Unlike the class above, this one does not start the builder. A test first changes the board
  // and then runs it, so a file has to be written before the call to RunBuilder to have an effect.
  void SetUp() override { fixture::WriteBasicBoard(board); }
  test::TestBoard board;
};

TEST_F(SmallBoardTest, WithoutSlkDatEveryLevelGets500EvenWhenTheTagDirectoryHasOne) {
  // If this copy were read, the levels would show 257, which is 0101 hex, and not 500.
  board.Write("TAG\\DATA\\SLK.DAT", std::string(512, '\x01'));
  const test::RunResult result = RunBuilder(board, kPaths);
  ASSERT_EQ(result.exit_code, 0);
  EXPECT_NE(result.err.find("brontcfg: no SLK.DAT in the current folder: LIMITS.CTL gives every level 500 K a day"),
            std::string::npos)
      << result.err;
  const std::vector<std::string> lines = Lines(board.Read("QBBS\\LIMITS.CTL"));
  ASSERT_EQ(lines.size(), 256u);
  for (int level = 0; level < 256; ++level) EXPECT_EQ(lines[level], std::to_string(level) + " 0 500");
}

TEST_F(SmallBoardTest, AShortSlkDatGivesTheDefaultToTheLevelsItDoesNotHold) {
  Bytes slk(22);  // levels 0 to 10
  for (int level = 0; level <= 10; ++level) slk.Word(2 * level, static_cast<uint16_t>(100 + level));
  // The extra byte would be the low half of level 11's word. Level 11 must get 500 and not 7, so
  // half a word counts as missing.
  board.Write("QBBS\\SLK.DAT", slk.str() + "\x07");  // and half a word
  ASSERT_EQ(RunBuilder(board, kPaths).exit_code, 0);
  const std::vector<std::string> lines = Lines(board.Read("QBBS\\LIMITS.CTL"));
  ASSERT_EQ(lines.size(), 256u);
  EXPECT_EQ(lines[0], "0 0 100");
  EXPECT_EQ(lines[10], "10 0 110");
  EXPECT_EQ(lines[11], "11 0 500");
  EXPECT_EQ(lines[255], "255 0 500");
}

// A missing FBOARDS.DAT is no error: the run goes on to LIMITS.CTL and ends with 0. Compare the
// test in which the file is there but does not open.
TEST_F(SmallBoardTest, WithoutFboardsDatWarnsAndWritesNoFileCfg) {
  const test::RunResult run = RunBuilder(board, kPaths);
  EXPECT_EQ(run.exit_code, 0);
  ExpectShown(run, "FBOARDS.DAT Could Not Be Found!");
  ExpectShown(run, "Some Programs MAY Not Function Without this input.. Please Correct!");
  EXPECT_FALSE(board.Exists("QBBS\\FILECFG.DAT"));
  EXPECT_TRUE(board.Exists("QBBS\\LIMITS.CTL"));
}

TEST_F(SmallBoardTest, AnOlderFileCfgStaysWhenFboardsDatIsMissing) {
  // Three bytes are less than one record of 234, so NamedAreasIn counts no area and the guard lets
  // the run go on. With a whole named record here the run would be refused, as no file board is
  // found.
  board.Write("QBBS\\FILECFG.DAT", "old");
  ASSERT_EQ(RunBuilder(board, kPaths).exit_code, 0);
  EXPECT_EQ(board.Read("QBBS\\FILECFG.DAT"), "old");
}

TEST_F(SmallBoardTest, AnEmptyFboardsDatGives200BlankAreas) {
  board.Write("TAG\\DATA\\FBOARDS.DAT", "");
  ASSERT_EQ(RunBuilder(board, kPaths).exit_code, 0);
  // An empty list of boards gives 200 blank records, one more than the 199 records written when
  // there are areas.
  EXPECT_EQ(board.Read("QBBS\\FILECFG.DAT"), std::string(200u * 234, '\0'));
}

TEST_F(SmallBoardTest, NofilesListsTheAreasButWritesNoFilesBbs) {
  WriteRealisticFileBoards(board);
  // Utilities is the board whose output has the fixed name FILES.BBS, so an older file can stand
  // in its place. Its text shows whether the switch left it alone.
  board.Write("FILES\\UTIL\\FILES.BBS", "kept as it was\r\n");
  // The word may stand anywhere in the third parameter and in either case. One board serves the
  // four runs, so from the second run on there is an old FILECFG.DAT with areas, and the guard
  // passes because the lists are still found.
  for (const std::string switches : {"NOFILES", "nofiles", "/NOFILES", "XNOFILESX"}) {
    const test::RunResult run = RunBuilder(board, {"C:\\TAG\\", "C:\\QBBS\\MSG\\", switches});
    EXPECT_EQ(run.exit_code, 0) << switches;
    ExpectShown(run, "Building FILECFG.DAT FILES.BBS Skipped At  Sam Sysop's Request ");
    ExpectShown(run, "    C:\\FILES\\GONE\\GONE.DIR Could Not Be Found!");
    EXPECT_FALSE(board.Exists("TAG\\DATA\\FB0.BBS")) << switches;
    EXPECT_FALSE(board.Exists("TAG\\FB1.BBS")) << switches;
    EXPECT_FALSE(board.Exists("FILES\\HDR\\FILES.BBS")) << switches;
    EXPECT_EQ(board.Read("FILES\\UTIL\\FILES.BBS"), "kept as it was\r\n");
    const std::string areas = board.Read("QBBS\\FILECFG.DAT");
    ASSERT_EQ(areas.size(), 199u * 234) << switches;
    // The areas still name the lists they would have had, although this run writes none: the
    // switch stops the conversion, not the building of FILECFG.DAT.
    EXPECT_EQ(TextAt(areas, 134), "C:\\TAG\\DATA\\FB0.BBS");
    EXPECT_EQ(TextAt(areas, 234 * 3 + 134), "C:\\FILES\\UTIL\\FILES.BBS");
  }
}

TEST_F(SmallBoardTest, AThirdParameterWithoutNofilesConvertsTheLists) {
  WriteRealisticFileBoards(board);
  // NOFILE lacks the last letter, and the full word comes as the fourth parameter, where it has no
  // effect.
  ASSERT_EQ(RunBuilder(board, {"C:\\TAG\\", "C:\\QBBS\\MSG\\", "NOFILE", "NOFILES"}).exit_code, 0);
  EXPECT_TRUE(board.Exists("TAG\\DATA\\FB0.BBS"));
}

TEST_F(SmallBoardTest, PlainDosWithoutShareSetsTheSwitch) {
  const test::RunResult run = RunBuilder(board, kPaths, "", {"BRONT_ENV="});
  EXPECT_EQ(run.exit_code, 0);
  ExpectNotShown(run, "Share Detected");
  // This is the counterpart of the 0 that the realistic board expects at the same byte when SHARE
  // is reported.
  EXPECT_EQ(static_cast<uint8_t>(board.Read("QBBS\\QUICKCFG.DAT")[1531]), 1);
}

TEST_F(SmallBoardTest, EnvironmentReportsComeInTheirOrder) {
  // The names are given in the reverse of the expected order, so the test fails if the reports
  // simply follow the variable.
  const test::RunResult run = RunBuilder(board, kPaths, "", {"BRONT_ENV=share,os2,windows,desqview"});
  EXPECT_EQ(run.exit_code, 0);
  const size_t dv = run.out.find("DesqView Detected....");
  const size_t win = run.out.find("Windows Detected ....");
  const size_t os2 = run.out.find("OS/2 Detected.....");
  const size_t share = run.out.find("Share Detected, File Sharing Mode Established..");
  // A text that is not found gives npos, the largest value. A missing DesqView, Windows or OS/2
  // report fails a comparison below, but a missing last one would pass, so it is checked by itself
  // first.
  ASSERT_NE(share, std::string::npos) << run.out;
  EXPECT_LT(dv, win);
  EXPECT_LT(win, os2);
  EXPECT_LT(os2, share);
}

TEST_F(SmallBoardTest, ABoardWithoutKindThreeAndAMissingModemRecord) {
  Bytes status = fixture::Status();
  // Record 9 is past the end of MODEM.DAT. The run must not fail for that: the fields taken from
  // the modem record stay zero or empty.
  status.Byte(761, 9);   // MODEM.DAT has two records
  status.Byte(3636, 0);  // not multi-node: node 1
  board.Write("TAG\\STATUS.DAT", status.str());
  ASSERT_EQ(RunBuilder(board, kPaths).exit_code, 0);
  const std::string cfg = board.Read("QBBS\\QUICKCFG.DAT");
  ASSERT_EQ(cfg.size(), 2084u);
  EXPECT_EQ(static_cast<uint8_t>(cfg[2]), 1);
  // With no kind 3 board to take the number from, the field falls back to board 1, and the folder
  // at 688 stays empty.
  EXPECT_EQ(WordAt(cfg, 1421), 1);
  EXPECT_EQ(static_cast<uint8_t>(cfg[688]), 0);
  EXPECT_EQ(WordAt(cfg, 5), 0);
  EXPECT_EQ(WordAt(cfg, 7), 0);
  EXPECT_EQ(static_cast<uint8_t>(cfg[13]), 0);
  EXPECT_EQ(static_cast<uint8_t>(cfg[84]), 0);
  EXPECT_EQ(static_cast<uint8_t>(cfg[1566]), 0);
  // No extra address: every entry repeats the main address 1:100/1.0.
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(WordAt(cfg, 1355 + 2 * k), 100) << k;
}

TEST_F(SmallBoardTest, At199AreasEveryFurtherBoardIsSkipped) {
  std::vector<Bytes> boards;
  for (int n = 1; n <= 201; ++n) {
    // Boards 1 to 200 get their own Hudson numbers and board 201 takes number 1 again. Number 200
    // is valid by itself, so its refusal comes from the count; board 201 shows that even an area
    // already in use is not replaced after the limit.
    boards.push_back(MsgBoard(MsgBoardFields("Board" + std::to_string(n)).Hudson(static_cast<uint8_t>(n <= 200 ? n : 1))));
  }
  board.Write("TAG\\DATA\\MBOARDS.DAT", Join(boards));
  const test::RunResult run = RunBuilder(board, kPaths);
  EXPECT_EQ(run.exit_code, 0);
  ExpectShown(run, "Processing and Writing Board199 Board #199");
  // The stored name, then a colour code that swallows the blank after it.
  ExpectShown(run, "Board200Would Exceed maximum Message Area Count! Skipping..");
  ExpectShown(run, "Board201Would Exceed maximum Message Area Count! Skipping..");
  const std::string areas = board.Read("QBBS\\MSGCFG.DAT");
  ASSERT_EQ(areas.size(), 200u * 148);
  EXPECT_EQ(TextAt(areas, 148 * 198), "Board199");
  // The file keeps its full 200 records, and the last of them stays blank because the count stops
  // at 199.
  EXPECT_EQ(areas.substr(148 * 199), std::string(148, '\0'));
  EXPECT_EQ(TextAt(areas, 0), "Board1");  // board 201 did not replace it
}

TEST_F(SmallBoardTest, AnEmptyMboardsDatEndsWithThreeAndLeavesMsgCfgAsItWas) {
  board.Write("TAG\\DATA\\MBOARDS.DAT", "");
  // The first pass has no old MSGCFG.DAT and must not create one; the second must keep what is
  // there. The old text is too short for a record, so the guard sees no areas in it and the run
  // ends with 3 for the empty file.
  for (const bool old_file : {false, true}) {
    if (old_file) board.Write("QBBS\\MSGCFG.DAT", "old");
    const test::RunResult run = RunBuilder(board, kPaths);
    EXPECT_EQ(run.exit_code, 3);
    ExpectShown(run, "C:\\TAG\\DATA\\MBOARDS.DAT Is a ZERO length File!");
    ExpectShown(run, "Please Check File and Path.. Remove Empty Dupes and rerun Brontcfg");
    if (old_file) {
      EXPECT_EQ(board.Read("QBBS\\MSGCFG.DAT"), "old");
    } else {
      EXPECT_FALSE(board.Exists("QBBS\\MSGCFG.DAT"));
    }
    EXPECT_FALSE(board.Exists("QBBS\\LIMITS.CTL"));
    EXPECT_EQ(LeftBehind(board), std::vector<std::string>{});
  }
}

TEST_F(SmallBoardTest, SilverXpressBesideTheProgramEndsWith200) {
  for (const std::string place : {"QBBS\\XPMAIL.EXE", "QBBS\\XPADM.EXE", "XPADM.EXE", "XPMAIL.EXE"}) {
    // A new board for each place: files left from an earlier pass would stop the run by themselves
    // and hide a place that is not looked at.
    test::TestBoard guarded;
    fixture::WriteBasicBoard(guarded);
    guarded.Write(place, "MZ");
    const test::RunResult run = RunBuilder(guarded, kPaths);
    EXPECT_EQ(run.exit_code, 200) << place;
    ExpectShown(run, "SilverXpress Error!");
    ExpectShown(run, "Please DO NOT use this utility with SilverXpress!");
    ExpectShown(run, "It is the only thing that I ask...");
    ExpectShown(run, "Tobrenn");
    // The check comes before the output, so a refused board gets no new QUICKCFG.DAT.
    EXPECT_FALSE(guarded.Exists("QBBS\\QUICKCFG.DAT")) << place;
  }
}

TEST_F(SmallBoardTest, AMissingUserListEndsWithItsDosError) {
  board.Write("TAG\\DATA\\USER.LST", "");
  std::filesystem::remove(board.Host("TAG\\DATA\\USER.LST"));
  const test::RunResult run = RunBuilder(board, kPaths);
  // The exit code is the DOS error number itself, 2 when a file is missing. The tests below get 5
  // for a file that is there but refuses access.
  EXPECT_EQ(run.exit_code, 2);  // file not found
  ExpectShown(run, "USER.LST");
  EXPECT_FALSE(board.Exists("QBBS\\QUICKCFG.DAT"));
}

TEST_F(SmallBoardTest, ModemDatFoundNowhereIsLookedForInTheCurrentDirectory) {
  const std::string modem = board.Read("TAG\\DATA\\MODEM.DAT");
  std::filesystem::remove(board.Host("TAG\\DATA\\MODEM.DAT"));
  // TAG's folders no longer hold the file, so the modem string can only come from this copy in the
  // folder the program runs in.
  board.Write("QBBS\\MODEM.DAT", modem);
  ASSERT_EQ(RunBuilder(board, kPaths).exit_code, 0);
  EXPECT_EQ(TextAt(board.Read("QBBS\\QUICKCFG.DAT"), 13), "ATZ1");
}

TEST_F(SmallBoardTest, AFilesBbsThatCannotBeCreatedEndsWithItsDosError) {
  WriteRealisticFileBoards(board);
  // A directory under that name makes the creation fail for root too, which file permissions would
  // not do.
  board.MakeDir("TAG\\DATA\\FB0.BBS");  // a directory where the list should go
  const test::RunResult run = RunBuilder(board, kPaths);
  EXPECT_EQ(run.exit_code, 5) << run.out;  // access denied
  ExpectShown(run, "C:\\TAG\\DATA\\FB0.BBS");
  EXPECT_FALSE(board.Exists("QBBS\\LIMITS.CTL"));
}

TEST_F(SmallBoardTest, AListFileThatCannotBeOpenedEndsWithItsDosError) {
  WriteRealisticFileBoards(board);
  // The file has to go first, since a directory cannot be made under a name that is taken.
  // Utilities is the fourth board, so three boards are converted before the failure.
  std::filesystem::remove(board.Host("FILES\\UTIL\\UTILS.DIR"));
  board.MakeDir("FILES\\UTIL\\UTILS.DIR");  // found by the search, but no file to open
  const test::RunResult run = RunBuilder(board, kPaths);
  EXPECT_EQ(run.exit_code, 5) << run.out;  // access denied
  ExpectShown(run, "C:\\FILES\\UTIL\\UTILS.DIR");
  ExpectShown(run, "Error Number   := 5");
  ExpectNotShown(run, "Conversion Complete");
  // The boards before it were converted, but no new file takes its place
  // before all are written, and none is left under its temporary name.
  ExpectShown(run, "Creating C:\\TAG\\CDIR\\FB2.BBS");
  EXPECT_FALSE(board.Exists("TAG\\CDIR\\FB2.BBS"));
  // Looks at the folder itself rather than for a known name, so a temporary file is caught
  // whatever it is called. GAMES.DIR, the list that was read, is the one file allowed.
  for (const auto& entry : std::filesystem::directory_iterator(board.Host("TAG\\CDIR"))) {
    EXPECT_EQ(entry.path().filename(), "GAMES.DIR") << "left behind";
  }
  EXPECT_FALSE(board.Exists("FILES\\UTIL\\FILES.BBS"));
  EXPECT_FALSE(board.Exists("QBBS\\LIMITS.CTL"));
}

TEST_F(SmallBoardTest, AMsgCfgThatCannotBeCreatedEndsWithItsDosError) {
  // NamedAreasIn gets 0 from a directory, as from any file it cannot read, so the guard does not
  // refuse and the error comes from the writing.
  board.MakeDir("QBBS\\MSGCFG.DAT");
  const test::RunResult run = RunBuilder(board, kPaths);
  EXPECT_EQ(run.exit_code, 5) << run.out;
  ExpectShown(run, "C:\\QBBS\\MSGCFG.DAT");
}

TEST_F(SmallBoardTest, AFboardsDatThatCannotBeOpenedEndsWithItsDosErrorAndKeepsFileCfg) {
  board.MakeDir("TAG\\DATA\\FBOARDS.DAT");  // found, but no file to open
  board.Write("QBBS\\FILECFG.DAT", "old");
  const test::RunResult run = RunBuilder(board, kPaths);
  // A file that exists but does not open ends the run, whereas a missing one only gives a warning.
  // Going on here would drop areas that may well be defined.
  EXPECT_EQ(run.exit_code, 5) << run.out;
  ExpectShown(run, "Problem Assigning C:\\TAG\\DATA\\FBOARDS.DAT");
  ExpectShown(run, "Error Number   := 5");
  EXPECT_EQ(board.Read("QBBS\\FILECFG.DAT"), "old");
  EXPECT_FALSE(board.Exists("QBBS\\LIMITS.CTL"));
}

TEST_F(SmallBoardTest, AUsersFileThatCannotBeOpenedEndsWithItsDosErrorAndLeavesTheOldFiles) {
  // The users files are the last to be built, so this failure comes when the others are finished
  // and a half-done replacement would show.
  board.MakeDir("QBBS\\MSG\\USERS.BBS");
  board.Write("QBBS\\LIMITS.CTL", "old");
  const test::RunResult run = RunBuilder(board, kPaths);
  EXPECT_EQ(run.exit_code, 5) << run.out;
  ExpectShown(run, "USERS.BBS");
  ExpectNotShown(run, "Conversion Complete");
  // The files written before the users files wait for the end of the run:
  // none takes its old file's place.
  EXPECT_EQ(board.Read("QBBS\\LIMITS.CTL"), "old");
  EXPECT_FALSE(board.Exists("QBBS\\QUICKCFG.DAT"));
}

TEST_F(SmallBoardTest, ExistingFilesInAnotherCaseAreRewrittenUnderTheirOwnNames) {
  board.Write("QBBS\\quickcfg.dat", "old");
  board.Write("QBBS\\limits.ctl", "old");
  ASSERT_EQ(RunBuilder(board, kPaths).exit_code, 0);
  EXPECT_EQ(board.Read("QBBS\\quickcfg.dat").size(), 2084u);
  EXPECT_EQ(Lines(board.Read("QBBS\\limits.ctl")).size(), 256u);
  // The name is joined to the host folder by hand, so this checks the exact spelling on the host's
  // case-sensitive file system. A second file in capitals beside the old one would leave two
  // versions of one DOS file.
  EXPECT_FALSE(std::filesystem::exists(board.Host("QBBS") + "/QUICKCFG.DAT"));
}

TEST_F(SmallBoardTest, TheUsersFilesKeepTodayKOnlyForTheSameUserAndDate) {
  struct Case {
    std::string old_name;
    std::string old_date;
    uint16_t today_k;
  };
  // The user's own date is 03-07-94. The first case differs in the case of the letters alone and
  // keeps its 77 K; the second fails by the date and the third by the name, and both start again
  // at 0.
  const std::vector<Case> cases = {{"SAM SYSOP", "03-07-94", 77}, {"Sam Sysop", "03-08-94", 0}, {"Sam Other", "03-07-94", 0}};
  for (const Case& c : cases) {
    test::TestBoard users_board;
    fixture::WriteBasicBoard(users_board);
    users_board.Write("TAG\\DATA\\USER.LST",
                      Join({fixture::User("", "", 0, 0), fixture::User("Sam", "Sam Sysop", 1, 255),
                            fixture::User("Zed", "Zed Zulu", 2, 20), fixture::User("Amy", "Amy Able", 3, 30),
                            fixture::User("Bob", "Bob Baker", 4, 40)}));
    // Three old records for four users: a rebuild, in which the first user's old record is compared.
    Bytes old_user(158);
    old_user.Str(0, c.old_name).Str(110, c.old_date).Word(144, 77);
    // 158 + 2 * 158 bytes are exactly three records. The two filled with x match no user, so the
    // first record alone decides the result.
    users_board.Write("QBBS\\MSG\\USERS.BBS", old_user.str() + std::string(2 * 158, 'x'));
    const test::RunResult run = RunBuilder(users_board, kPaths);
    ASSERT_EQ(run.exit_code, 0);
    ExpectShown(run, "      Rebuilding USERS.BBS...");
    const std::string users = users_board.Read("QBBS\\MSG\\USERS.BBS");
    ASSERT_EQ(users.size(), 4u * 158);
    EXPECT_EQ(TextAt(users, 0), "Sam Sysop");
    EXPECT_EQ(WordAt(users, 144), c.today_k) << c.old_name << " " << c.old_date;
    // The fourth user had no old record at all, so the rebuild must go past the end of the old
    // file.
    EXPECT_EQ(TextAt(users, 3 * 158), "Bob Baker");
  }
}

// A folder given relative to the current directory (C:\QBBS) names the same
// folder as its full form: it is compared with the boards' paths and stored
// in that form, so that brontel run from another directory finds the users files.
TEST(RelativeFoldersTest, AreTakenInTheirFullForm) {
  struct Case {
    std::string status;
    std::string hudson;
  };
  const std::vector<Case> cases = {
      {"..\\TAG", "MSG"},
      {"..\\tag\\", ".\\MSG\\"},
      {"\\TAG\\", "..\\QBBS\\MSG"},
      {"C:..\\TAG", "\\QBBS\\.\\MSG\\"},
      {"", ""},  // host paths, filled in below
  };
  // The folders reach the program in two ways, as arguments or as two lines on standard input when
  // there are none. Both must end in the same full form.
  for (const bool typed : {false, true}) {
    // A copy, not a reference, because the case with host paths is filled in below and has to be
    // empty again on the second round.
    for (Case c : cases) {
      test::TestBoard board;
      fixture::WriteBasicBoard(board);
      // The second board has another path on purpose: its conflict message is the place where the
      // screen shows the specified folder in full form.
      board.Write("TAG\\DATA\\MBOARDS.DAT", Join({MsgBoard(MsgBoardFields("General")),
                                                   MsgBoard(MsgBoardFields("Elsewhere").Hudson(2).Path("C:\\OTHER\\"))}));
      if (c.status.empty()) {
        // These paths depend on the temporary folder of this very board, so they cannot stand in
        // the table. The lower-case msg also has to come back as C:\QBBS\MSG\.
        c.status = board.Host("TAG");
        c.hudson = board.Host("QBBS/msg/");
      }
      const std::string label = (typed ? "typed " : "given ") + c.status + " " + c.hudson;
      const test::RunResult run = typed ? RunBuilder(board, {}, c.status + "\n" + c.hudson + "\n")
                                        : RunBuilder(board, {c.status, c.hudson});
      ASSERT_EQ(run.exit_code, 0) << label << "\n" << run.out;
      ExpectShown(run, "Processing and Writing General Board #1");
      ExpectShown(run, "     Path Specified := C:\\QBBS\\MSG\\");
      ExpectNotShown(run, "Is an Invalid Directory");
      const std::string areas = board.Read("QBBS\\MSGCFG.DAT");
      ASSERT_EQ(areas.size(), 200u * 148) << label;
      EXPECT_EQ(TextAt(areas, 0), "General") << label;
      EXPECT_EQ(TextAt(board.Read("QBBS\\QUICKCFG.DAT"), 822), "C:\\QBBS\\MSG\\") << label;
      EXPECT_TRUE(board.Exists("QBBS\\MSG\\USERS.BBS")) << label;

      // The door's preparation for caller 2, run in another directory, brings
      // the caller's record up to date in the message base of QUICKCFG.DAT.
      board.Write("QBBS\\MSG\\USERS.BBS", board.Read("QBBS\\MSG\\USERS.BBS").substr(0, 158));
      board.MakeDir("WORK\\NODE");
      test::RunOptions door;
      door.args = {"2400", "60", "2", "ANY", "WORD", "1", "0", "24", "C:\\QBBS", "C:\\TAG", ""};
      // From this folder a stored "MSG" would mean WORK\NODE\MSG. The check at the end of the loop
      // proves that no such folder was made.
      door.cwd = board.Host("WORK\\NODE");
      door.environment = board.Environment();
      const test::RunResult prep = test::RunProgram("brontel", door);
      EXPECT_EQ(prep.exit_code, 0) << label << "\n" << prep.out << prep.err;
      const std::string users = board.Read("QBBS\\MSG\\USERS.BBS");
      ASSERT_EQ(users.size(), 2u * 158) << label;
      EXPECT_EQ(TextAt(users, 158), "Zed Zulu") << label;
      EXPECT_FALSE(board.Exists("WORK\\NODE\\MSG")) << label;
    }
  }
}

// A list entry whose name is a path would let a door that trusts FILES.BBS
// offer a file outside the area: it is left out and said so; any other name stays.
TEST_F(SmallBoardTest, ListEntriesNamedAsPathsAreLeftOut) {
  board.Write("QBBS\\SLK.DAT", std::string(512, '\0'));  // no word of a default limit
  struct Case {
    // True when the name must appear in FILES.BBS. What rules a name out is a backslash, a slash,
    // a colon or two dots in a row; a leading dot or several single dots do no harm.
    std::string name;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"..\\..\\TAG\\US", false}, {"C:\\TAG\\U.LST", false}, {"A/B", false},  {"..", false},
      {"C:U.LST", false},         {"X.. .Y", false},         {"OK.ZIP", true}, {".HIDDEN", true},
      {"A.B.C", true},            {" SP ACE.ZIP", true},
  };
  // The header comes first and is not counted, so the six names ruled out are the six that
  // standard error reports.
  std::vector<Bytes> entries = {FileEntry("HEADER", "")};
  for (const Case& c : cases) entries.push_back(FileEntry(c.name, "about " + c.name));
  board.Write("TAG\\DATA\\FBOARDS.DAT", Join({FileBoard("Uploads", "UP", "C:\\FILES\\UP\\")}));
  board.Write("FILES\\UP\\UP.DIR", Join(entries));
  const test::RunResult run = RunBuilder(board, kPaths);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  // The kept names stand in list order with no gap. The blanks inside " SP ACE.ZIP" are removed
  // from the name but stay in the description.
  EXPECT_EQ(board.Read("FILES\\UP\\FILES.BBS"),
            "OK.ZIP       about OK.ZIP\r\n"
            ".HIDDEN      about .HIDDEN\r\n"
            "A.B.C        about A.B.C\r\n"
            "SPACE.ZIP    about  SP ACE.ZIP\r\n");
  for (const Case& c : cases) {
    if (c.kept) {
      ExpectNotShown(run, "Skipping " + c.name);
    } else {
      // The screen shows the name with its blanks taken out, so "X.. .Y" is reported as "X...Y".
      std::string stripped;
      for (char ch : c.name) {
        if (ch != ' ') stripped += ch;
      }
      ExpectShown(run, "    Skipping " + stripped + " Is a Path, Not a File Name!\n");
    }
  }
  EXPECT_EQ(run.err, "brontcfg: 0 message areas skipped, 0 file areas not found, 6 file list entries left out\n");
}

// After the final report, one line on standard error counts what was left
// out; a run that left nothing out writes nothing there.
TEST_F(SmallBoardTest, SaysOnStandardErrorWhatWasSkipped) {
  board.Write("QBBS\\SLK.DAT", std::string(512, '\0'));  // no word of a default limit
  // This board has no FBOARDS.DAT, which is reported on the screen but is not counted as something
  // skipped, so standard error stays empty.
  const test::RunResult clean = RunBuilder(board, kPaths);
  ASSERT_EQ(clean.exit_code, 0);
  EXPECT_EQ(clean.err, "");

  // One board is left out for its format and one for its path without the final backslash, which
  // makes 2. General has to stay: the run before left a named area in MSGCFG.DAT, and with no
  // board to write the guard would stop this run.
  board.Write("TAG\\DATA\\MBOARDS.DAT",
              Join({MsgBoard(MsgBoardFields("General")), MsgBoard(MsgBoardFields("Squish").Format(1)),
                    MsgBoard(MsgBoardFields("Conflict").Hudson(2).Path("C:\\QBBS\\MSG"))}));
  WriteRealisticFileBoards(board);  // two of its lists are missing
  // Replaces the list written just above. The entry named as a path gives the 1, and with it the
  // singular "entry" that the test before could not show.
  board.Write("FILES\\UTIL\\UTILS.DIR", Join({FileEntry("H", ""), FileEntry("..\\X", "up"), FileEntry("Y.ZIP", "")}));
  const test::RunResult skipped = RunBuilder(board, kPaths);
  ASSERT_EQ(skipped.exit_code, 0) << skipped.out;
  EXPECT_EQ(skipped.err, "brontcfg: 2 message areas skipped, 2 file areas not found, 1 file list entry left out\n");
}

}  // namespace
}  // namespace bront
