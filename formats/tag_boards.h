// TAG's MODEM.DAT, MBOARDS.DAT and FBOARDS.DAT records and the entries of a
// file board's ".DIR" list, as far as the configuration builder reads them.
#ifndef BRONT_FORMATS_TAG_BOARDS_H_
#define BRONT_FORMATS_TAG_BOARDS_H_

#include "formats/record.h"

namespace bront {

class TagModem : public FixedRecord<4372> {
 public:
  static constexpr ByteField ModemSetting{66};
  static constexpr StringField InitString{3466, 129};
  static constexpr StringField BusyString{3596, 519};
  static constexpr WordField ModemValue{4116};
};
static_assert(sizeof(TagModem) == 4372);
static_assert(EndOf(TagModem::InitString) <= TagModem::BusyString.offset);
static_assert(EndOf(TagModem::BusyString) <= TagModem::ModemValue.offset);

class TagMsgBoard : public FixedRecord<505> {
 public:
  static constexpr StringField Name{0, 64};
  static constexpr ByteField BoardKind{65};
  static constexpr ByteField BaseFormat{66};  // 2 = Hudson message base
  static constexpr ByteField HudsonBoard{67};
  static constexpr StringField MsgPath{68, 64};
  static constexpr StringField Origin{133, 65};
  static constexpr CharField FirstLetter{199};
  static constexpr CharField SecondLetter{200};
  static constexpr ByteField FirstLevel{201};
  static constexpr ByteField SecondLevel{202};
  static constexpr WordField FirstLimit{205};
  static constexpr WordField SecondLimit{207};
  static constexpr ByteField KindsOverride{226};
  static constexpr ByteField ModeCode{228};
  static constexpr ByteField UsesAddress{284};
  static constexpr IntField Zone{464};
  static constexpr IntField Net{466};
  static constexpr IntField Node{468};
  static constexpr IntField Point{470};
  static constexpr ByteField KindsCode{488};
};
static_assert(sizeof(TagMsgBoard) == 505);
static_assert(EndOf(TagMsgBoard::Origin) <= TagMsgBoard::FirstLetter.offset);

inline constexpr uint8_t kHudsonBaseFormat = 2;

// Zone, Net, Node and Point of the board as one address.
NetAddress BoardAddress(const TagMsgBoard& board);

class TagFileBoard : public FixedRecord<132> {
 public:
  static constexpr StringField Name{0, 39};
  static constexpr StringField ListName{40, 8};
  static constexpr StringField AreaPath{49, 77};
  static constexpr ByteField AreaOptions{127};
  static constexpr ByteField Level{128};
  static constexpr CharField Letter{130};
  static constexpr ByteField AreaFlags{131};
};
static_assert(sizeof(TagFileBoard) == 132);
static_assert(EndOf(TagFileBoard::AreaPath) <= TagFileBoard::AreaOptions.offset);

// Record 0 of a list file is its header, not a file entry.
class TagFileEntry : public FixedRecord<147> {
 public:
  static constexpr StringField FileName{0, 12};
  static constexpr StringField Description{13, 133};
};
static_assert(sizeof(TagFileEntry) == 147);
static_assert(EndOf(TagFileEntry::Description) == TagFileEntry::kSize);

}  // namespace bront

#endif  // BRONT_FORMATS_TAG_BOARDS_H_
