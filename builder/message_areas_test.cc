/*
 * Checks the conversion of one TAG message board into a QuickBBS message area, in memory and
 * without files. A test describes the board with BoardFields, MakeBoard lays it out as raw record
 * bytes, and the result is read back by raw offset through Word and Text. Because input and output
 * are addressed by number, a wrong offset in the record classes shows up here instead of
 * cancelling out between writing and reading. The small mapping functions are tested with tables
 * of cases, the full record with a fixture that holds addresses, system name and sysop.
 */
#include "builder/message_areas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bront {
namespace {

// Stores a counted string: the length byte, then the text without a terminator. The text must fit
// its field, because the copy runs for its full length and would go on into the next field.
void PutString(uint8_t* field, const std::string& text) {
  field[0] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), field + 1);
}
// Low byte first, so 0x1234 is stored as 0x34, 0x12.
void PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t Word(const QbbsMsgArea& area, size_t offset) {
  return static_cast<uint16_t>(area.bytes[offset] | (area.bytes[offset + 1] << 8));
}
// The length byte decides where the text ends, so the zeros that fill the rest of the field are
// not part of the result.
std::string Text(const QbbsMsgArea& area, size_t offset) {
  return std::string(reinterpret_cast<const char*>(area.bytes.data()) + offset + 1, area.bytes[offset]);
}

NetAddress Addr(int16_t zone, int16_t net, int16_t node, int16_t point) { return {zone, net, node, point}; }

// A board by the MBOARDS.DAT record table's offsets.
struct BoardFields {
  // The defaults make a board that DecideMsgBoard accepts for C:\QBBS\MSG\, so a test sets just
  // the fields it is about.
  std::string name = "General";
  uint8_t kind = 0;
  uint8_t format = 2;
  uint8_t hudson_board = 1;
  std::string path = "C:\\QBBS\\MSG\\";
  std::string origin;
  char first_letter = 'A';
  char second_letter = 'B';
  uint8_t first_level = 10;
  uint8_t second_level = 20;
  uint16_t first_limit = 0;
  uint16_t second_limit = 0;
  uint8_t kinds_override = 0;
  uint8_t mode = 0;
  // While this is 0 the address is not looked up, whatever it holds.
  uint8_t uses_address = 0;
  NetAddress address;
  uint8_t kinds_code = 0;
};

// The numbers are byte offsets in the MBOARDS.DAT record. Strings take their length byte at the
// offset given, so the path text starts at 69 and the origin text at 134.
TagMsgBoard MakeBoard(const BoardFields& fields) {
  TagMsgBoard board;
  PutString(&board.bytes[0], fields.name);
  board.bytes[65] = fields.kind;
  board.bytes[66] = fields.format;
  board.bytes[67] = fields.hudson_board;
  PutString(&board.bytes[68], fields.path);
  PutString(&board.bytes[133], fields.origin);
  board.bytes[199] = static_cast<uint8_t>(fields.first_letter);
  board.bytes[200] = static_cast<uint8_t>(fields.second_letter);
  board.bytes[201] = fields.first_level;
  board.bytes[202] = fields.second_level;
  PutWord(&board.bytes[205], fields.first_limit);
  PutWord(&board.bytes[207], fields.second_limit);
  board.bytes[226] = fields.kinds_override;
  board.bytes[228] = fields.mode;
  board.bytes[284] = fields.uses_address;
  // The address is four words in a row, zone, net, node and point. The cast keeps the bit pattern
  // of a negative part.
  PutWord(&board.bytes[464], static_cast<uint16_t>(fields.address.zone));
  PutWord(&board.bytes[466], static_cast<uint16_t>(fields.address.net));
  PutWord(&board.bytes[468], static_cast<uint16_t>(fields.address.node));
  PutWord(&board.bytes[470], static_cast<uint16_t>(fields.address.point));
  board.bytes[488] = fields.kinds_code;
  return board;
}

TEST(AreaTypeTest, MapsTheBoardKindAndMakesRecordZeroTypeTwo) {
  struct Case {
    int64_t record;
    uint8_t kind;
    uint8_t type;
  };
  // Kinds 0 to 3 give types 2, 0, 3 and 1; 4, 5 and 255 stand for the kinds outside that range,
  // which give 0. In the second row record 0 gives 2 even for kind 9, so the record number has to
  // win over the kind.
  const std::vector<Case> cases = {
      {1, 0, 2}, {1, 1, 0}, {1, 2, 3}, {1, 3, 1}, {1, 4, 0}, {1, 5, 0}, {7, 255, 0},
      {0, 0, 2}, {0, 1, 2}, {0, 2, 2}, {0, 3, 2}, {0, 9, 2},
  };
  // The cast makes the message show a number; a uint8_t would be printed as a character.
  for (const Case& c : cases) EXPECT_EQ(AreaTypeOf(c.record, c.kind), c.type) << c.record << "/" << int(c.kind);
}

TEST(KindsTest, FollowsTheCodeUnlessTypeTwoOrOverridden) {
  struct Case {
    uint8_t area_type;
    uint8_t code;
    uint8_t override_value;
    uint8_t kinds;
  };
  // Without type 2 or an override, code 0 gives 2, code 2 gives 1 and the other codes give 0. The
  // last two cases use override 3, which changes nothing: code 1 still gives 0 and code 0 still
  // gives 2.
  const std::vector<Case> cases = {
      {2, 0, 0, 1}, {2, 1, 0, 1}, {2, 7, 0, 1},  // type 2 is always 1
      {0, 0, 0, 2}, {0, 1, 0, 0}, {0, 2, 0, 1}, {0, 3, 0, 0}, {3, 200, 0, 0},
      {0, 0, 1, 1}, {0, 1, 2, 1}, {1, 1, 3, 0}, {1, 0, 3, 2},  // override only by 1 or 2
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KindsOf(c.area_type, c.code, c.override_value), c.kinds)
        << int(c.area_type) << "/" << int(c.code) << "/" << int(c.override_value);
  }
}

TEST(MsgBoardNameTest, ReplacesNamesWithNothingVisible) {
  struct Case {
    std::string stored;
    std::string shown;
  };
  // The literals are split after the hex escape because it would otherwise take in the digits that
  // follow. A name with visible text comes back with its colour codes in place; they are removed
  // later, when the area record is filled.
  const std::vector<Case> cases = {
      {"", "EMPTY MESSAGE BASE NAME!"},
      {"\x03" "1\x03" "2", "EMPTY MESSAGE BASE NAME!"},
      {"\x03" "4", "EMPTY MESSAGE BASE NAME!"},
      {"\x14" "12", "EMPTY MESSAGE BASE NAME!"},  // a column code: -3 + 2 leaves 0
      {"\x03" "1General", "\x03" "1General"},
      {"A", "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(MsgBoardName(c.stored), c.shown) << c.stored;
}

class BuildMsgAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Entries 0 and 2 are equal on purpose, so a search that started at 0 would give a different
    // answer from one that starts at 1.
    aka[0] = Addr(1, 100, 1, 0);
    aka[1] = Addr(1, 100, 2, 0);
    aka[2] = Addr(1, 100, 1, 0);  // unfilled: repeats the main address
    // Filler addresses that no test looks for, so entry 10 is reached only by passing all of them.
    for (int k = 3; k <= 9; ++k) aka[k] = Addr(3, static_cast<int16_t>(k), 0, 0);
    aka[10] = Addr(4, 400, 4, 4);
    PutString(&status.bytes[858], std::string(50, 'S'));  // the whole field
    sysop.bytes[497] = 200;
    sysop.bytes[509] = 0x80;  // letter G
  }
  std::array<NetAddress, kAkaCount> aka{};
  TagStatus status;
  TagUser sysop;
};

TEST_F(BuildMsgAreaTest, WritesTheFieldsAtTheirOffsets) {
  BoardFields fields;
  // The two colour codes take four characters. They must go before the cut to 40, or the stored
  // name would lose four visible characters; the expected text ends with the blank after "Forty".
  fields.name = "\x03" "5Local " "\x03" "1Chat And A Name Longer Than Forty Characters";
  fields.kind = 2;
  fields.kinds_code = 0;
  fields.mode = 1;
  fields.origin = "\x03" "3Origin";
  fields.first_letter = 'A';
  fields.second_letter = 'Z';
  fields.first_level = 10;
  fields.second_level = 20;
  fields.first_limit = 0x1234;
  fields.second_limit = 0x5678;
  const QbbsMsgArea area = BuildMsgArea(MakeBoard(fields), 3, aka, status, sysop);
  EXPECT_EQ(Text(area, 0), std::string("Local Chat And A Name Longer Than Forty Characters").substr(0, 40));
  EXPECT_EQ(area.bytes[41], 3);
  EXPECT_EQ(area.bytes[42], 2);
  EXPECT_EQ(area.bytes[43], 0);
  EXPECT_EQ(area.bytes[44], 1);
  EXPECT_EQ(area.bytes[45], 0);
  EXPECT_EQ(Text(area, 46), "Origin");
  EXPECT_EQ(area.bytes[105], 0);
  EXPECT_EQ(Word(area, 106), 0x1234);
  EXPECT_EQ(Word(area, 108), 0x5678);
  // The second limit is stored twice, at 108 and at 110.
  EXPECT_EQ(Word(area, 110), 0x5678);
  // First and third: level 10 with bit 0 and bit 1 (A); second: level 20 with bit 0 and bit 26 (Z).
  const std::vector<uint8_t> first = {10, 0, 0x03, 0, 0, 0};
  // An access entry is the level as a word, then four flag bytes. Bit 26 is 3 * 8 + 2, so it is
  // bit 2 of the fourth flag byte, 0x04.
  const std::vector<uint8_t> second = {20, 0, 0x01, 0, 0, 0x04};
  // The user record holds 0x80 alone; the conversion adds bit 0, which gives 0x81.
  const std::vector<uint8_t> sysop_access = {200, 0, 0x81, 0, 0, 0};  // G is bit 7
  EXPECT_EQ(std::vector<uint8_t>(area.bytes.begin() + 112, area.bytes.begin() + 118), first);
  EXPECT_EQ(std::vector<uint8_t>(area.bytes.begin() + 118, area.bytes.begin() + 124), second);
  EXPECT_EQ(std::vector<uint8_t>(area.bytes.begin() + 124, area.bytes.begin() + 130), first);
  EXPECT_EQ(std::vector<uint8_t>(area.bytes.begin() + 130, area.bytes.begin() + 136), sysop_access);
  for (size_t offset = 136; offset < 148; ++offset) EXPECT_EQ(area.bytes[offset], 0) << offset;
  // Bytes after a string's text stay 0.
  for (size_t offset = 46 + 1 + 6; offset < 105; ++offset) EXPECT_EQ(area.bytes[offset], 0) << offset;
}

TEST_F(BuildMsgAreaTest, ModeIsKeptOnlyWhenItIsZeroOneOrTwo) {
  // 2 and 3 lie on either side of the limit. A mode above 2 becomes 0 and is not lowered to 2.
  for (uint8_t mode : {0, 1, 2, 3, 200}) {
    BoardFields fields;
    fields.mode = mode;
    EXPECT_EQ(BuildMsgArea(MakeBoard(fields), 1, aka, status, sysop).bytes[44], mode <= 2 ? mode : 0) << int(mode);
  }
}

TEST_F(BuildMsgAreaTest, ABoardWithoutVisibleNameIsWrittenAsEmptyName) {
  BoardFields fields;
  // Three colour codes and no text: the replacement name has to be chosen before the codes are
  // removed, or the area would have an empty name.
  fields.name = "\x03" "1\x03" "2\x03" "3";
  EXPECT_EQ(Text(BuildMsgArea(MakeBoard(fields), 1, aka, status, sysop), 0), "EMPTY MESSAGE BASE NAME!");
}

TEST_F(BuildMsgAreaTest, TheAddressNumberIsTheFirstMatchingEntryFromOne) {
  struct Case {
    std::string name;
    uint8_t uses_address;
    NetAddress address;
    std::string origin;
    uint8_t aka_index;
    std::string origin_line;
  };
  const std::string system_name = std::string(50, 'S');
  // The main address gives 2, not 0, because entry 0 is not searched. Number 0 therefore means
  // that nothing was found or looked up, and in both of those cases the empty origin stays empty.
  const std::vector<Case> cases = {
      {"extra address 1 without origin gets the system name", 1, Addr(1, 100, 2, 0), "", 1, system_name},
      {"extra address 1 keeps its own origin", 1, Addr(1, 100, 2, 0), "Mine", 1, "Mine"},
      {"the tenth extra address", 1, Addr(4, 400, 4, 4), "", 10, system_name},
      {"the main address finds the first unfilled entry", 1, Addr(1, 100, 1, 0), "", 2, system_name},
      {"an address in no entry keeps an empty origin", 1, Addr(9, 9, 9, 9), "", 0, ""},
      {"an address not used is never looked up", 0, Addr(1, 100, 2, 0), "", 0, ""},
  };
  for (const Case& c : cases) {
    BoardFields fields;
    fields.uses_address = c.uses_address;
    fields.address = c.address;
    fields.origin = c.origin;
    const QbbsMsgArea area = BuildMsgArea(MakeBoard(fields), 1, aka, status, sysop);
    EXPECT_EQ(area.bytes[45], c.aka_index) << c.name;
    EXPECT_EQ(Text(area, 46), c.origin_line) << c.name;
  }
}

TEST(DecideMsgBoardTest, WritesOnlyHudsonBoardsOfTheGivenBaseWithABoardNumberInRange) {
  struct Case {
    uint8_t format;
    std::string path;
    uint8_t hudson_board;
    MsgBoardAction action;
  };
  // The case with format 0 also has a foreign path and board 0, yet it counts as another format,
  // so the format is tested before the rest. Case and blanks in the path do not matter, but the
  // final backslash does. 200 and 201 are the two sides of the upper limit.
  const std::vector<Case> cases = {
      {2, "C:\\QBBS\\MSG\\", 1, MsgBoardAction::kWrite},
      {2, "c:\\qbbs\\msg\\ ", 200, MsgBoardAction::kWrite},
      {1, "C:\\QBBS\\MSG\\", 1, MsgBoardAction::kOtherFormat},
      {0, "C:\\ELSEWHERE\\", 0, MsgBoardAction::kOtherFormat},
      {2, "C:\\QBBS\\MSG", 1, MsgBoardAction::kPathConflict},
      {2, "C:\\OTHER\\", 1, MsgBoardAction::kPathConflict},
      {2, "C:\\QBBS\\MSG\\", 0, MsgBoardAction::kBoardOutOfRange},
      {2, "C:\\QBBS\\MSG\\", 201, MsgBoardAction::kBoardOutOfRange},
      {2, "C:\\QBBS\\MSG\\", 255, MsgBoardAction::kBoardOutOfRange},
  };
  for (const Case& c : cases) {
    BoardFields fields;
    fields.format = c.format;
    fields.path = c.path;
    fields.hudson_board = c.hudson_board;
    EXPECT_EQ(DecideMsgBoard(MakeBoard(fields), "C:\\QBBS\\MSG\\"), c.action) << c.path << " " << int(c.hudson_board);
  }
}

}  // namespace
}  // namespace bront
