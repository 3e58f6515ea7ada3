// QUICKCFG.DAT: the QuickBBS node configuration, one 2084-byte record.
#ifndef BRONT_FORMATS_QUICK_CFG_H_
#define BRONT_FORMATS_QUICK_CFG_H_

#include "formats/record.h"

namespace bront {

// Every field the builder writes; the values themselves are the builder's.
// Fields without a name of their own are named by kind and offset.
class QuickCfg : public FixedRecord<2084> {
 public:
  static constexpr WordField Word0{0};
  // One byte wide, which puts the words after it on odd offsets, 3 to 11; reading them through an
  // int16_t pointer into the record would be misaligned.
  static constexpr ByteField NodeNumber{2};
  static constexpr WordField Word3{3};
  static constexpr WordField Word5{5};
  static constexpr WordField Word7{7};
  static constexpr WordField Word9{9};
  static constexpr WordField Word11{11};
  // A string spans its length byte plus its capacity, so this one fills 13..83 and the next starts
  // at 84.
  static constexpr StringField ModemInitString{13, 70};
  static constexpr StringField ModemBusyString{84, 70};
  // Eight strings of 41 bytes each start here: 155 + 8 * 41 = 483.
  static constexpr StringField InitResponse{155, 40};
  static constexpr StringField BusyResponse{196, 40};
  static constexpr StringField Connect300Response{237, 40};
  static constexpr StringField Connect1200Response{278, 40};
  static constexpr StringField Connect2400Response{319, 40};
  static constexpr StringField Connect9600Response{360, 40};
  static constexpr StringField Connect19200Response{401, 40};
  static constexpr StringField Connect38400Response{442, 40};
  static constexpr StringField String483{483, 70};
  // Seven slots of 67 bytes each start here: 554 + 7 * 67 = 1023.
  static constexpr StringField MenuPath{554, 66};
  static constexpr StringField TextPath{621, 66};
  static constexpr StringField KindThreePath{688, 66};
  static constexpr StringField String755{755, 66};
  static constexpr StringField MsgBasePath{822, 66};
  static constexpr StringField String889{889, 66};
  static constexpr StringField NodePath{956, 66};
  static constexpr StringField LoadingText{1023, 70};
  static constexpr StringField MenuPromptText{1094, 70};
  static constexpr StringField NoMailText{1165, 70};
  static constexpr StringField String1236{1236, 58};
  // Four bytes with the length, 1295..1298, so Long1299 follows directly.
  static constexpr StringField String1295{1295, 3};
  static constexpr LongField Long1299{1299};
  static constexpr LongField Long1303{1303};
  static constexpr LongField Long1307{1307};
  static constexpr LongField Long1311{1311};
  static constexpr WordField Word1315{1315};
  static constexpr WordField Word1317{1317};
  static constexpr LongField Long1319{1319};
  static constexpr LongField Long1323{1323};
  static constexpr WordField Word1327{1327};
  static constexpr WordField Word1329{1329};
  static constexpr WordField Word1331{1331};
  // AkaTable: eleven addresses as four parallel arrays of signed words.
  static constexpr BlockField AkaZones{1333, 22};
  // Each array holds 11 entries of 2 bytes, hence 1333 + 22 = 1355. Aka and SetAka use one index
  // for all four arrays, so their sizes and entry order must stay alike.
  static constexpr BlockField AkaNets{1355, 22};
  static constexpr BlockField AkaNodes{1377, 22};
  static constexpr BlockField AkaPoints{1399, 22};
  static constexpr WordField KindThreeBoard{1421};
  // Access entries take six bytes: this one ends at 1428, the next starts at 1429.
  static constexpr AccessField UserZeroSecurity{1423};
  static constexpr AccessField Access1429{1429};
  static constexpr WordField Word1435{1435};
  static constexpr AccessField SysopSecurity{1437};
  static constexpr StringField SysopName{1443, 35};
  // Ends at byte 1519; 1520..1523 belong to no field here, so Block1524 does not follow directly.
  static constexpr StringField SystemName{1479, 40};
  static constexpr BlockField Block1524{1524, 7};     // seven single bytes
  static constexpr ByteField PlainDosSwitch{1531};
  static constexpr ByteField Byte1532{1532};
  static constexpr ByteField Byte1533{1533};
  static constexpr BlockField Block1534{1534, 15};    // fifteen single bytes
  static constexpr WordField Word1549{1549};
  static constexpr WordField Word1551{1551};
  static constexpr WordField Word1553{1553};
  static constexpr WordField Word1555{1555};
  static constexpr WordField Word1557{1557};
  static constexpr ByteField Byte1559{1559};
  static constexpr ByteField Byte1560{1560};
  static constexpr ByteField Byte1561{1561};
  static constexpr ByteField Byte1562{1562};
  static constexpr WordField Word1563{1563};
  static constexpr ByteField Byte1565{1565};
  static constexpr StringField DialInitString{1566, 35};
  static constexpr StringField DialPrefix{1602, 15};
  static constexpr StringField String1618{1618, 15};
  static constexpr ByteField Byte1634{1634};
  static constexpr WordField Word1635{1635};
  static constexpr WordField Word1637{1637};
  // Must not be read as a StringField: byte 1639 is already the first character, where a string
  // would have its length.
  static constexpr BlockField FlagPattern{1639, 32};  // 32 characters, no length byte
  static constexpr WordField Word1671{1671};
  static constexpr ByteField Byte1673{1673};
  static constexpr ByteField Byte1674{1674};
  // The last named field. Bytes 1676..2083, 408 of them, have no name but still count towards the
  // record size.
  static constexpr ByteField Byte1675{1675};
};
// Ties the object's size to the record's; an added data member or virtual function would break it.
static_assert(sizeof(QuickCfg) == 2084);
// These three checks accept a gap and reject an overlap. They guard just a few spots; the test
// that compares the spans of the fields covers the rest.
static_assert(EndOf(QuickCfg::String1295) <= QuickCfg::Long1299.offset);
static_assert(EndOf(QuickCfg::SystemName) <= QuickCfg::Block1524.offset);
static_assert(EndOf(QuickCfg::String1618) <= QuickCfg::Byte1634.offset);

// Must stay at the array size divided by the entry size, 22 / 2. Raised alone, it would let SetAka
// write past the end of one array into the next field.
inline constexpr int kAkaCount = 11;

// Address k (0..10) of the AkaTable; a zero address for k outside 0..10.
NetAddress Aka(const QuickCfg& cfg, int k);
// Stores address k; k outside 0..10 changes nothing.
void SetAka(QuickCfg& cfg, int k, const NetAddress& address);

}  // namespace bront

#endif  // BRONT_FORMATS_QUICK_CFG_H_
