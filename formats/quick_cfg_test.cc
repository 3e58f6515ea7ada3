/*
 * Holds the configuration record to its byte layout and checks the address table on top of it.
 * Tables of name, field and literal offset drive the shared helpers for strings, words and bytes;
 * longs are read back from planted bytes, and access and block fields are compared by their
 * declared position. A separate test compares the spans of the fields with one another, since
 * correct offsets alone do not rule out an overlap. The last two tests go through SetAka and Aka,
 * first inside the table and then just outside it.
 */
#include "formats/quick_cfg.h"

#include <gtest/gtest.h>

#include "formats/record_test_util.h"

namespace bront {
namespace {

using C = QuickCfg;

TEST(QuickCfgTest, StringsSitWhereTheLayoutPutsThem) {
  const struct {
    const char* name;
    StringField field;
    // Offsets and capacities are written out again instead of being taken from the field, so a
    // change made in the header alone fails the test.
    size_t offset, capacity;
  } cases[] = {
      {"ModemInitString", C::ModemInitString, 13, 70}, {"ModemBusyString", C::ModemBusyString, 84, 70},
      {"InitResponse", C::InitResponse, 155, 40},      {"BusyResponse", C::BusyResponse, 196, 40},
      {"Connect300Response", C::Connect300Response, 237, 40},
      {"Connect1200Response", C::Connect1200Response, 278, 40},
      {"Connect2400Response", C::Connect2400Response, 319, 40},
      {"Connect9600Response", C::Connect9600Response, 360, 40},
      {"Connect19200Response", C::Connect19200Response, 401, 40},
      {"Connect38400Response", C::Connect38400Response, 442, 40},
      {"String483", C::String483, 483, 70},            {"MenuPath", C::MenuPath, 554, 66},
      {"TextPath", C::TextPath, 621, 66},              {"KindThreePath", C::KindThreePath, 688, 66},
      {"String755", C::String755, 755, 66},            {"MsgBasePath", C::MsgBasePath, 822, 66},
      {"String889", C::String889, 889, 66},            {"NodePath", C::NodePath, 956, 66},
      {"LoadingText", C::LoadingText, 1023, 70},       {"MenuPromptText", C::MenuPromptText, 1094, 70},
      {"NoMailText", C::NoMailText, 1165, 70},         {"String1236", C::String1236, 1236, 58},
      {"String1295", C::String1295, 1295, 3},          {"SysopName", C::SysopName, 1443, 35},
      {"SystemName", C::SystemName, 1479, 40},         {"DialInitString", C::DialInitString, 1566, 35},
      {"DialPrefix", C::DialPrefix, 1602, 15},         {"String1618", C::String1618, 1618, 15},
  };
  // The name is passed along as a label, as one loop covers many fields and the line number would
  // not tell which one failed.
  for (const auto& c : cases) ExpectStringAt<C>(c.name, c.field, c.offset, c.capacity);
}

TEST(QuickCfgTest, NumbersSitWhereTheLayoutPutsThem) {
  const struct {
    const char* name;
    WordField field;
    size_t offset;
  } words[] = {
      {"Word0", C::Word0, 0},          {"Word3", C::Word3, 3},          {"Word5", C::Word5, 5},
      {"Word7", C::Word7, 7},          {"Word9", C::Word9, 9},          {"Word11", C::Word11, 11},
      {"Word1315", C::Word1315, 1315}, {"Word1317", C::Word1317, 1317}, {"Word1327", C::Word1327, 1327},
      {"Word1329", C::Word1329, 1329}, {"Word1331", C::Word1331, 1331},
      {"KindThreeBoard", C::KindThreeBoard, 1421}, {"Word1435", C::Word1435, 1435},
      {"Word1549", C::Word1549, 1549}, {"Word1551", C::Word1551, 1551}, {"Word1553", C::Word1553, 1553},
      {"Word1555", C::Word1555, 1555}, {"Word1557", C::Word1557, 1557}, {"Word1563", C::Word1563, 1563},
      {"Word1635", C::Word1635, 1635}, {"Word1637", C::Word1637, 1637}, {"Word1671", C::Word1671, 1671},
  };
  for (const auto& w : words) ExpectWordAt<C>(w.name, w.field, w.offset);
  const struct {
    const char* name;
    ByteField field;
    size_t offset;
  } bytes[] = {
      {"NodeNumber", C::NodeNumber, 2},    {"PlainDosSwitch", C::PlainDosSwitch, 1531},
      {"Byte1532", C::Byte1532, 1532},     {"Byte1533", C::Byte1533, 1533},
      {"Byte1559", C::Byte1559, 1559},     {"Byte1560", C::Byte1560, 1560},
      {"Byte1561", C::Byte1561, 1561},     {"Byte1562", C::Byte1562, 1562},
      {"Byte1565", C::Byte1565, 1565},     {"Byte1634", C::Byte1634, 1634},
      {"Byte1673", C::Byte1673, 1673},     {"Byte1674", C::Byte1674, 1674},
      {"Byte1675", C::Byte1675, 1675},
  };
  for (const auto& b : bytes) ExpectByteAt<C>(b.name, b.field, b.offset);
  const struct {
    const char* name;
    LongField field;
    size_t offset;
  } longs[] = {
      {"Long1299", C::Long1299, 1299}, {"Long1303", C::Long1303, 1303}, {"Long1307", C::Long1307, 1307},
      {"Long1311", C::Long1311, 1311}, {"Long1319", C::Long1319, 1319}, {"Long1323", C::Long1323, 1323},
  };
  // Longs are tested in the reading direction: the bytes are planted at the literal offset, and
  // Get must find them through the field.
  for (const auto& l : longs) {
    // A fresh record for each field keeps bytes planted for one long from helping a neighbour
    // pass; Long1299 and Long1303, for instance, touch.
    QuickCfg cfg;
    // Four different bytes expose a swapped order, and 0x84 in the top byte sets the sign bit.
    PutBytes(cfg, l.offset, {0x01, 0x02, 0x03, 0x84});
    // Low byte first, 01 02 03 84 is 0x84030201, which as a signed 32-bit value is -2080177663.
    EXPECT_EQ(cfg.Get(l.field), static_cast<int32_t>(0x84030201u)) << l.name;
  }
  // Access and block fields get no round trip here; their declared offsets, and the sizes of the
  // blocks, are compared directly.
  EXPECT_EQ(C::UserZeroSecurity.offset, 1423u);
  EXPECT_EQ(C::Access1429.offset, 1429u);
  EXPECT_EQ(C::SysopSecurity.offset, 1437u);
  EXPECT_EQ(C::Block1524.offset, 1524u);
  EXPECT_EQ(C::Block1524.size, 7u);
  EXPECT_EQ(C::Block1534.offset, 1534u);
  EXPECT_EQ(C::Block1534.size, 15u);
  EXPECT_EQ(C::FlagPattern.offset, 1639u);
  EXPECT_EQ(C::FlagPattern.size, 32u);
}

// Compares whole spans, so a string whose capacity runs into the next field is caught even if both
// offsets are right. Neighbours may touch: AkaZones covers 1333..1354 and AkaNets starts at 1355.
// The list is kept by hand, so a field added to QuickCfg is covered only once it has a SpanOf
// entry here.
TEST(QuickCfgTest, NoTwoFieldsShareAByte) {
  ExpectDisjoint(
      {
          SpanOf("Word0", C::Word0), SpanOf("NodeNumber", C::NodeNumber), SpanOf("Word3", C::Word3),
          SpanOf("Word5", C::Word5), SpanOf("Word7", C::Word7), SpanOf("Word9", C::Word9),
          SpanOf("Word11", C::Word11), SpanOf("ModemInitString", C::ModemInitString),
          SpanOf("ModemBusyString", C::ModemBusyString), SpanOf("InitResponse", C::InitResponse),
          SpanOf("BusyResponse", C::BusyResponse), SpanOf("Connect300Response", C::Connect300Response),
          SpanOf("Connect1200Response", C::Connect1200Response),
          SpanOf("Connect2400Response", C::Connect2400Response),
          SpanOf("Connect9600Response", C::Connect9600Response),
          SpanOf("Connect19200Response", C::Connect19200Response),
          SpanOf("Connect38400Response", C::Connect38400Response), SpanOf("String483", C::String483),
          SpanOf("MenuPath", C::MenuPath), SpanOf("TextPath", C::TextPath),
          SpanOf("KindThreePath", C::KindThreePath), SpanOf("String755", C::String755),
          SpanOf("MsgBasePath", C::MsgBasePath), SpanOf("String889", C::String889),
          SpanOf("NodePath", C::NodePath), SpanOf("LoadingText", C::LoadingText),
          SpanOf("MenuPromptText", C::MenuPromptText), SpanOf("NoMailText", C::NoMailText),
          SpanOf("String1236", C::String1236), SpanOf("String1295", C::String1295),
          SpanOf("Long1299", C::Long1299), SpanOf("Long1303", C::Long1303), SpanOf("Long1307", C::Long1307),
          SpanOf("Long1311", C::Long1311), SpanOf("Word1315", C::Word1315), SpanOf("Word1317", C::Word1317),
          SpanOf("Long1319", C::Long1319), SpanOf("Long1323", C::Long1323), SpanOf("Word1327", C::Word1327),
          SpanOf("Word1329", C::Word1329), SpanOf("Word1331", C::Word1331), SpanOf("AkaZones", C::AkaZones),
          SpanOf("AkaNets", C::AkaNets), SpanOf("AkaNodes", C::AkaNodes), SpanOf("AkaPoints", C::AkaPoints),
          SpanOf("KindThreeBoard", C::KindThreeBoard), SpanOf("UserZeroSecurity", C::UserZeroSecurity),
          SpanOf("Access1429", C::Access1429), SpanOf("Word1435", C::Word1435),
          SpanOf("SysopSecurity", C::SysopSecurity), SpanOf("SysopName", C::SysopName),
          SpanOf("SystemName", C::SystemName), SpanOf("Block1524", C::Block1524),
          SpanOf("PlainDosSwitch", C::PlainDosSwitch), SpanOf("Byte1532", C::Byte1532),
          SpanOf("Byte1533", C::Byte1533), SpanOf("Block1534", C::Block1534), SpanOf("Word1549", C::Word1549),
          SpanOf("Word1551", C::Word1551), SpanOf("Word1553", C::Word1553), SpanOf("Word1555", C::Word1555),
          SpanOf("Word1557", C::Word1557), SpanOf("Byte1559", C::Byte1559), SpanOf("Byte1560", C::Byte1560),
          SpanOf("Byte1561", C::Byte1561), SpanOf("Byte1562", C::Byte1562), SpanOf("Word1563", C::Word1563),
          SpanOf("Byte1565", C::Byte1565), SpanOf("DialInitString", C::DialInitString),
          SpanOf("DialPrefix", C::DialPrefix), SpanOf("String1618", C::String1618),
          SpanOf("Byte1634", C::Byte1634), SpanOf("Word1635", C::Word1635), SpanOf("Word1637", C::Word1637),
          SpanOf("FlagPattern", C::FlagPattern), SpanOf("Word1671", C::Word1671),
          SpanOf("Byte1673", C::Byte1673), SpanOf("Byte1674", C::Byte1674), SpanOf("Byte1675", C::Byte1675),
      },
      C::kSize);
}

TEST(QuickCfgTest, AkaTableIsFourParallelArrays) {
  QuickCfg cfg;
  // Entries 0, 3 and 10 take the first, a middle and the last slot of each array.
  SetAka(cfg, 0, NetAddress{1, 250, 10, 0});
  // -1 shows that the sign survives, and 405 = 0x0195 that both bytes are stored.
  SetAka(cfg, 3, NetAddress{2, -1, 405, 7});
  SetAka(cfg, 10, NetAddress{3, 4, 5, 6});
  const struct {
    // Offset of the low byte; the high byte is expected right after it.
    size_t offset;
    uint8_t low, high;
  } bytes[] = {
      {1333, 1, 0}, {1355, 250, 0}, {1377, 10, 0}, {1399, 0, 0},
      {1339, 2, 0}, {1361, 0xFF, 0xFF}, {1383, 0x95, 0x01}, {1405, 7, 0},
      {1353, 3, 0}, {1375, 4, 0}, {1397, 5, 0}, {1419, 6, 0},
  };
  // Entry k lies 2 * k past the start of each array. Entry 3 is 6 bytes in, at 1339, 1361, 1383
  // and 1405; entry 10 is 20 bytes in, at 1353, 1375, 1397 and 1419. Addresses stored one after
  // another as whole records would miss these offsets.
  for (const auto& b : bytes) {
    EXPECT_EQ(cfg.bytes[b.offset], b.low) << b.offset;
    EXPECT_EQ(cfg.bytes[b.offset + 1], b.high) << b.offset;
  }
  EXPECT_EQ(Aka(cfg, 3), (NetAddress{2, -1, 405, 7}));
  EXPECT_EQ(Aka(cfg, 10), (NetAddress{3, 4, 5, 6}));
  // Entry 1 was not stored, so it must still read as a blank address; a value here would mean that
  // entry 0 spilled over.
  EXPECT_EQ(Aka(cfg, 1), NetAddress{});
}

TEST(QuickCfgTest, AkaOutsideTheTableIsIgnored) {
  QuickCfg cfg = FilledRecord<QuickCfg>();
  // The copy covers the whole record, so a write anywhere in it shows, not just one inside the
  // table.
  const QuickCfg before = cfg;
  // 11 is one past the last index. Without the range check its zone would land on 1333 + 22 =
  // 1355, the first net.
  SetAka(cfg, 11, NetAddress{9, 9, 9, 9});
  // Without the check, the zone for -1 would land on 1333 - 2 = 1331, which is Word1331.
  SetAka(cfg, -1, NetAddress{9, 9, 9, 9});
  EXPECT_EQ(cfg, before);
  // Reading outside the table yields a default address instead of bytes from the neighbouring
  // fields.
  EXPECT_EQ(Aka(cfg, 11), NetAddress{});
  EXPECT_EQ(Aka(cfg, -1), NetAddress{});
}

}  // namespace
}  // namespace bront
