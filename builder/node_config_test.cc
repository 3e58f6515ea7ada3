/*
 * Checks how the node configuration is made: comparing paths, collecting addresses from boards,
 * finishing the table, choosing the node number and filling the QUICKCFG.DAT record. Boards and
 * source records are built as raw bytes, and the result is read back by raw offset, so the tests
 * do not depend on the field definitions they check. The collection tests run CollectBoard over
 * boards in order and then FinishAddressTable, as the build does. The record tests share a fixture
 * whose members feed NodeSources by pointer, so a test can change a member and build again.
 */
#include "builder/node_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bront {
namespace {

// Raw little-endian reads at the offsets of the QUICKCFG.DAT table.
uint16_t Word(const QuickCfg& cfg, size_t offset) {
  return static_cast<uint16_t>(cfg.bytes[offset] | (cfg.bytes[offset + 1] << 8));
}
// Entry k of an array of words that starts at base. The cast gives back the signed type that
// NetAddress uses.
int16_t AkaWord(const QuickCfg& cfg, size_t base, int k) { return static_cast<int16_t>(Word(cfg, base + 2 * k)); }
// A counted string at `offset`: the length byte, then the text.
std::string Text(const QuickCfg& cfg, size_t offset) {
  // Takes as many characters as the length byte says, so leftover bytes behind the text would not
  // be noticed here.
  return std::string(reinterpret_cast<const char*>(cfg.bytes.data()) + offset + 1, cfg.bytes[offset]);
}

NetAddress Addr(int16_t zone, int16_t net, int16_t node, int16_t point) { return {zone, net, node, point}; }

// A message board as MBOARDS.DAT stores it, by the record table's offsets.
TagMsgBoard Board(const std::string& path, uint8_t kind, uint8_t format, uint8_t hudson_board, uint8_t uses_address,
                  NetAddress address) {
  // The length byte of the path is at 68 and its text starts at 69. The path must fit its field,
  // as the copy does not stop at the field's end.
  TagMsgBoard board;
  board.bytes[68] = static_cast<uint8_t>(path.size());
  std::copy(path.begin(), path.end(), board.bytes.begin() + 69);
  board.bytes[65] = kind;
  board.bytes[66] = format;
  board.bytes[67] = hudson_board;
  board.bytes[284] = uses_address;
  // Stores a word low byte first. The inner cast makes the shift work on the bit pattern, so -1 is
  // stored as 0xFF, 0xFF.
  auto put = [&](size_t at, int16_t v) {
    board.bytes[at] = static_cast<uint8_t>(v);
    board.bytes[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  };
  put(464, address.zone);
  put(466, address.net);
  put(468, address.node);
  put(470, address.point);
  return board;
}

// Serves both as the directory of the base and as the path of boards that belong to it, so a board
// made with it always matches.
constexpr const char* kHudson = "C:\\QBBS\\MSG\\";

TEST(HudsonPathTest, ComparesWithoutBlanksNulsOrCaseButKeepsTheBackslash) {
  struct Case {
    std::string board_path;
    std::string hudson_dir;
    bool same;
  };
  // The path is 12 characters long and the two NULs make 14. The length has to be given because a
  // string made from a plain literal would end at the first NUL. Blanks are ignored inside the
  // path as well as at its ends, but a missing final backslash makes a different path.
  const std::vector<Case> cases = {
      {"C:\\QBBS\\MSG\\", "C:\\QBBS\\MSG\\", true},
      {"c:\\qbbs\\msg\\ ", "C:\\QBBS\\MSG\\", true},
      {" C: \\QB BS\\MSG\\", "C:\\QBBS\\MSG\\", true},
      {std::string("C:\\QBBS\\MSG\\\0\0", 14), "C:\\QBBS\\MSG\\", true},
      {"C:\\QBBS\\MSG", "C:\\QBBS\\MSG\\", false},
      {"D:\\QBBS\\MSG\\", "C:\\QBBS\\MSG\\", false},
      {"", "C:\\QBBS\\MSG\\", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameHudsonPath(c.board_path, c.hudson_dir), c.same) << c.board_path;
  }
}

struct CollectCase {
  std::string name;
  std::vector<TagMsgBoard> boards;
  std::vector<NetAddress> expected_extra;  // addresses 1.. as collected, before the finish
  // The text as the board stores it, with its own case and blanks, not the form used for
  // comparing.
  std::string kind_three_path;
  uint16_t kind_three_board;  // after the finish
};

TEST(CollectBoardTest, CollectsAddressesAndTheKindThreeBoardFromHudsonBoards) {
  const NetAddress main = Addr(1, 100, 1, 0);
  // 1:100/1.1 differs from the main address in the point alone and is still collected. A path
  // without the final backslash counts as outside the base, so its address and its kind-3 board
  // are both ignored. In the case with another format the expected board 1 does not come from the
  // board's 17: the number stays 0 and the finish turns it into 1.
  const std::vector<CollectCase> cases = {
      {"two boards with one address give one entry",
       {Board(kHudson, 0, 2, 1, 1, Addr(2, 200, 2, 0)), Board(kHudson, 0, 2, 2, 1, Addr(2, 200, 2, 0))},
       {Addr(2, 200, 2, 0)},
       "",
       1},
      {"the main address adds nothing",
       {Board(kHudson, 0, 2, 1, 1, main), Board(kHudson, 0, 2, 2, 1, Addr(1, 100, 1, 1))},
       {Addr(1, 100, 1, 1)},
       "",
       1},
      {"a board without an address of its own adds nothing",
       {Board(kHudson, 0, 2, 1, 0, Addr(3, 3, 3, 3))},
       {},
       "",
       1},
      {"a board outside the Hudson base adds nothing and is no kind-3 board",
       {Board("C:\\OTHER\\", 3, 2, 9, 1, Addr(3, 3, 3, 3)), Board("C:\\QBBS\\MSG", 3, 2, 8, 1, Addr(4, 4, 4, 4))},
       {},
       "",
       1},
      {"a kind-3 board without an address still is the kind-3 board",
       {Board(kHudson, 3, 2, 17, 0, Addr(0, 0, 0, 0))},
       {},
       kHudson,
       17},
      {"a kind-3 board in another format sets the path but not the board",
       {Board("c:\\qbbs\\msg\\", 3, 1, 17, 0, Addr(0, 0, 0, 0))},
       {},
       "c:\\qbbs\\msg\\",
       1},
      {"a later kind-3 board replaces an earlier one",
       {Board(kHudson, 3, 2, 5, 0, {}), Board(" C:\\QBBS\\MSG\\", 3, 2, 6, 0, {})},
       {},
       " C:\\QBBS\\MSG\\",
       6},
  };
  for (const CollectCase& c : cases) {
    // A new collection for each case, since addresses and the kind-3 board add up over calls.
    AddressCollection collection;
    for (const TagMsgBoard& board : c.boards) CollectBoard(collection, board, kHudson, main);
    // count starts at 1 for the main address. This is an ASSERT because comparing entries makes no
    // sense once their number is wrong.
    ASSERT_EQ(collection.count, 1 + static_cast<int>(c.expected_extra.size())) << c.name;
    for (size_t k = 0; k < c.expected_extra.size(); ++k) {
      EXPECT_EQ(collection.table[k + 1], c.expected_extra[k]) << c.name << " entry " << k + 1;
    }
    EXPECT_EQ(collection.kind_three_path, c.kind_three_path) << c.name;
    // The path is compared before this call and the board number after it, because the finish
    // changes 0 to 1.
    FinishAddressTable(collection, main);
    EXPECT_EQ(collection.kind_three_board, c.kind_three_board) << c.name;
  }
}

TEST(CollectBoardTest, KeepsTheFirstTenExtraAddressesInBoardOrder) {
  const NetAddress main = Addr(1, 1, 1, 0);
  AddressCollection collection;
  // Twelve addresses that differ in the net alone, two more than there is room for.
  for (int16_t n = 1; n <= 12; ++n) CollectBoard(collection, Board(kHudson, 0, 2, 1, 1, Addr(2, n, 7, 0)), kHudson, main);
  // The main address and ten others; nets 11 and 12 found no place.
  EXPECT_EQ(collection.count, 11);
  FinishAddressTable(collection, main);
  EXPECT_EQ(collection.table[0], main);
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(collection.table[k], Addr(2, static_cast<int16_t>(k), 7, 0)) << k;
}

TEST(FinishAddressTableTest, UnfilledEntriesRepeatTheMainAddressWhateverTheirNet) {
  const NetAddress main = Addr(1, 100, 1, 0);
  AddressCollection collection;
  // A board on net 5 with zone, node and point 0 is collected, then counts as unfilled.
  CollectBoard(collection, Board(kHudson, 0, 2, 1, 1, Addr(0, 5, 0, 0)), kHudson, main);
  CollectBoard(collection, Board(kHudson, 0, 2, 1, 1, Addr(0, 0, 0, 1)), kHudson, main);
  // Both addresses were taken, so collecting does not apply the rule for unused entries. That
  // happens in the finish, which is why entry 1 turns into the main address while entry 2, with
  // point 1, stays.
  EXPECT_EQ(collection.count, 3);
  FinishAddressTable(collection, main);
  EXPECT_EQ(collection.table[0], main);
  EXPECT_EQ(collection.table[1], main);
  EXPECT_EQ(collection.table[2], Addr(0, 0, 0, 1));
  for (int k = 3; k <= 10; ++k) EXPECT_EQ(collection.table[k], main) << k;
}

TEST(NodeNumberTest, TakesTheNodeNumberOnlyOnAMultiNodeBoard) {
  struct Case {
    uint8_t multi_node;
    uint8_t node_number;
    uint8_t expected;
  };
  // 255 shows that any value other than 0 switches the node number on. With 0 the stored number is
  // ignored, whether it is 7 or 0.
  for (const Case& c : std::vector<Case>{{0, 7, 1}, {1, 7, 7}, {255, 3, 3}, {0, 0, 1}}) {
    TagStatus status;
    status.bytes[3636] = c.multi_node;
    status.bytes[3628] = c.node_number;
    EXPECT_EQ(NodeNumberOf(status), c.expected);
  }
}

void PutString(uint8_t* field, const std::string& text) {
  field[0] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), field + 1);
}

class BuildQuickCfgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Longer than the 40 characters of the name field at 1479 and shorter than the 50 at 1236, so
    // one of them cuts it and the other does not.
    PutString(&status.bytes[858], "The Test Board Of Very Long Names For Systems");  // 45 characters
    PutString(&status.bytes[1025], "C:\\TAG\\NET\\INBOUND\\");
    PutString(&status.bytes[946], "C:\\TAG\\NET\\OUTBOUND\\");
    status.bytes[3636] = 1;
    status.bytes[3628] = 4;
    status.bytes[3660] = 0x9A;
    status.bytes[354] = 0x42;
    modem.bytes[66] = 0x11;
    // Two bytes that form the word 0x1234, low byte first; different digits would reveal swapped
    // bytes.
    modem.bytes[4116] = 0x34;
    modem.bytes[4117] = 0x12;
    // Longer than both fields that receive it, which hold 70 and 35 characters.
    PutString(&modem.bytes[3466], std::string(80, 'I'));
    PutString(&modem.bytes[3596], "ATH1M0");
    user_zero.bytes[497] = 10;                 // not used: the template has level 100
    user_zero.bytes[509] = 0x02;               // letter A
    sysop.bytes[497] = 255;
    // Bit 2 of the fourth flag byte is bit 3 * 8 + 2 = 26.
    sysop.bytes[509 + 3] = 0x04;               // letter Z
    PutString(&sysop.bytes[37], "Sysop Of This Board With A Long Name");  // 36 characters
    addresses.table[0] = Addr(1, 100, 1, 0);
    // Entry 1 alone differs from the main address, and its net differs from its other parts, so a
    // mix-up of entries or of nets is seen.
    addresses.table[1] = Addr(2, 200, 2, 2);
    for (int k = 2; k <= 10; ++k) addresses.table[k] = Addr(1, 100, 1, 0);
    addresses.kind_three_path = "C:\\QBBS\\MSG\\";
    addresses.kind_three_board = 42;
    // The sources point at the fixture's own members, so a change made in a test after this takes
    // effect at the next BuildQuickCfg.
    sources.status = &status;
    sources.modem = &modem;
    sources.user_zero = &user_zero;
    sources.sysop = &sysop;
    sources.addresses = &addresses;
    sources.node_dir = "C:\\QBBS\\";
    sources.hudson_dir = "C:\\QBBS\\MSG\\";
    sources.plain_dos = false;
  }
  TagStatus status;
  TagModem modem;
  TagUser user_zero;
  TagUser sysop;
  AddressCollection addresses;
  NodeSources sources;
};

TEST_F(BuildQuickCfgTest, WritesTheNumbersOfTheTable) {
  const QuickCfg cfg = BuildQuickCfg(sources);
  struct Expect {
    size_t offset;
    uint16_t word;
  };
  // Offset 3 expects a word although its source is a single byte of the status record, so the high
  // byte must be 0. 1421 is the kind-3 board from the address collection.
  const std::vector<Expect> words = {
      {0, 3},      {3, 0x9A},   {5, 0x1234}, {7, 0x11},   {9, 30},     {11, 0},     {1315, 3},   {1317, 1},
      {1327, 300}, {1329, 300}, {1331, 300}, {1421, 42},  {1435, 500}, {1549, 3},   {1551, 20},  {1553, 14},
      {1555, 0},   {1557, 3},   {1563, 1},   {1635, 0},   {1637, 100}, {1671, 10},
  };
  for (const Expect& e : words) EXPECT_EQ(Word(cfg, e.offset), e.word) << "offset " << e.offset;
  struct ExpectByte {
    size_t offset;
    uint8_t value;
  };
  // 1524 to 1530 are the seven fixed bytes, and 1531 right behind them is the plain DOS switch, 0
  // here because the fixture sets it to false.
  const std::vector<ExpectByte> bytes = {
      {2, 4},     {1524, 1}, {1525, 1}, {1526, 1}, {1527, 1}, {1528, 0},  {1529, 1},    {1530, 0},
      {1531, 0},  {1532, 0}, {1533, 0}, {1559, 31}, {1560, 0x42}, {1561, 0x42}, {1562, 31}, {1565, 30},
      {1634, 1},  {1673, 0}, {1674, 1}, {1675, 0},
  };
  for (const ExpectByte& e : bytes) EXPECT_EQ(cfg.bytes[e.offset], e.value) << "offset " << e.offset;
  for (size_t offset = 1534; offset <= 1548; ++offset) EXPECT_EQ(cfg.bytes[offset], 1) << "offset " << offset;
  // The three characters at 1295 and their length byte end at 1298; from there up to the word at
  // 1315 nothing may be written.
  for (size_t offset = 1299; offset < 1315; ++offset) EXPECT_EQ(cfg.bytes[offset], 0) << "offset " << offset;
  for (size_t offset = 1319; offset < 1327; ++offset) EXPECT_EQ(cfg.bytes[offset], 0) << "offset " << offset;
  for (size_t offset = 1429; offset < 1435; ++offset) EXPECT_EQ(cfg.bytes[offset], 0) << "offset " << offset;
  // The last byte that is set is at 1675; the rest of the 2084 bytes must stay zero.
  for (size_t offset = 1676; offset < 2084; ++offset) EXPECT_EQ(cfg.bytes[offset], 0) << "offset " << offset;
}

TEST_F(BuildQuickCfgTest, WritesTheTextsCutToTheirFields) {
  const QuickCfg cfg = BuildQuickCfg(sources);
  struct Expect {
    size_t offset;
    std::string text;
  };
  // Where one string field follows another, the offsets show the capacity: 13 + 1 + 70 = 84, and
  // 1566 + 1 + 35 = 1602. The same modem string of 80 is thus cut to 70 in one place and to 35 in
  // the other, and the sysop name of 36 loses its last letter.
  const std::vector<Expect> texts = {
      {13, std::string(70, 'I')},
      {84, "ATH1M0"},
      {155, "OK"},
      {196, "BUSY"},
      {237, "CONNECT 300"},
      {278, "CONNECT 1200"},
      {319, "CONNECT 2400"},
      {360, "CONNECT 9600"},
      {401, "CONNECT 19200"},
      {442, "CONNECT 38400"},
      {483, " "},
      {554, "C:\\QBBS\\MENUS\\"},
      {621, "C:\\QBBS\\TXTFILES\\"},
      {688, "C:\\QBBS\\MSG\\"},
      {755, "C:\\TAG\\NET\\INBOUND\\"},
      {822, "C:\\QBBS\\MSG\\"},
      {889, "C:\\TAG\\NET\\OUTBOUND\\"},
      {956, "C:\\QBBS\\"},
      {1023, "Loading The Test Board Of Very Long Names For Systems Please Wait!"},
      {1094, "What Ya Wanna Do?"},
      {1165, "Sorry No Mail Waiting.. Expecting Some?"},
      {1236, "The Test Board Of Very Long Names For Systems"},
      {1295, "\x01>>"},
      {1443, "Sysop Of This Board With A Long Nam"},
      {1479, "The Test Board Of Very Long Names For Sy"},
      {1566, std::string(35, 'I')},
      {1602, "ATD"},
      {1618, ""},
  };
  for (const Expect& e : texts) EXPECT_EQ(Text(cfg, e.offset), e.text) << "offset " << e.offset;
  // This field is 32 plain characters without a length byte, so it is read directly and not
  // through Text.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&cfg.bytes[1639]), 32), "X" + std::string(31, '-'));
}

TEST_F(BuildQuickCfgTest, CutsTheLoadingTextAtSeventyAndTheNameFieldsAtTheirSizes) {
  // The longest system name used here makes the loading text 71 characters, one more than its
  // field holds.
  PutString(&status.bytes[858], std::string(50, 'N'));
  const QuickCfg cfg = BuildQuickCfg(sources);
  EXPECT_EQ(Text(cfg, 1023), "Loading " + std::string(50, 'N') + " Please Wait");  // 8 + 50 + 12 = 70
  EXPECT_EQ(Text(cfg, 1236), std::string(50, 'N'));
  EXPECT_EQ(Text(cfg, 1479), std::string(40, 'N'));
}

// Zones, nets, nodes and points each have an array of their own with 11 words, which is 22 bytes:
// 1333, 1355, 1377 and 1399. Entry 1 therefore has its zone at 1335 and its net at 1357.
TEST_F(BuildQuickCfgTest, WritesTheAddressTableAsFourParallelArrays) {
  const QuickCfg cfg = BuildQuickCfg(sources);
  EXPECT_EQ(AkaWord(cfg, 1333, 0), 1);
  EXPECT_EQ(AkaWord(cfg, 1355, 0), 100);
  EXPECT_EQ(AkaWord(cfg, 1377, 0), 1);
  EXPECT_EQ(AkaWord(cfg, 1399, 0), 0);
  EXPECT_EQ(AkaWord(cfg, 1333, 1), 2);
  EXPECT_EQ(AkaWord(cfg, 1355, 1), 200);
  EXPECT_EQ(AkaWord(cfg, 1377, 1), 2);
  EXPECT_EQ(AkaWord(cfg, 1399, 1), 2);
  for (int k = 2; k <= 10; ++k) {
    EXPECT_EQ(AkaWord(cfg, 1333, k), 1) << k;
    EXPECT_EQ(AkaWord(cfg, 1355, k), 100) << k;
  }
}

TEST_F(BuildQuickCfgTest, MakesTheSecurityEntriesFromTheTemplateAndTheSysop) {
  const QuickCfg cfg = BuildQuickCfg(sources);
  // Record 0: level 100, flag bit 0 and bit 1 (letter A).
  EXPECT_EQ(Word(cfg, 1423), 100);
  // The user record has 0x02 here; the conversion adds bit 0, which makes 0x03. The level is 100
  // although the record says 10.
  EXPECT_EQ(cfg.bytes[1425], 0x03);
  EXPECT_EQ(cfg.bytes[1426], 0);
  EXPECT_EQ(cfg.bytes[1427], 0);
  EXPECT_EQ(cfg.bytes[1428], 0);
  // The sysop: level 255, bit 0 and bit 26 (letter Z).
  EXPECT_EQ(Word(cfg, 1437), 255);
  // No flag is set in this byte of the sysop's record, so the 1 comes from the conversion alone.
  EXPECT_EQ(cfg.bytes[1439], 0x01);
  EXPECT_EQ(cfg.bytes[1440], 0);
  EXPECT_EQ(cfg.bytes[1441], 0);
  EXPECT_EQ(cfg.bytes[1442], 0x04);
}

TEST_F(BuildQuickCfgTest, SetsThePlainDosSwitchOnlyForPlainDos) {
  sources.plain_dos = true;
  // Both values are tried on the same sources, so the byte has to follow the switch and cannot be
  // a constant.
  EXPECT_EQ(BuildQuickCfg(sources).bytes[1531], 1);
  sources.plain_dos = false;
  EXPECT_EQ(BuildQuickCfg(sources).bytes[1531], 0);
}

TEST_F(BuildQuickCfgTest, LeavesTheKindThreePathEmptyWhenThereIsNone) {
  addresses.kind_three_path.clear();
  // The number that FinishAddressTable leaves when no kind-3 board was found.
  addresses.kind_three_board = 1;
  const QuickCfg cfg = BuildQuickCfg(sources);
  // An empty path is a length byte of 0; the board number beside it is still written.
  EXPECT_EQ(cfg.bytes[688], 0);
  EXPECT_EQ(Word(cfg, 1421), 1);
}

}  // namespace
}  // namespace bront
