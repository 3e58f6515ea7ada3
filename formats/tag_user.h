// TAG's USER.LST record: one 585-byte record per user, addressed by number.
#ifndef BRONT_FORMATS_TAG_USER_H_
#define BRONT_FORMATS_TAG_USER_H_

#include <cstdint>

#include "formats/record.h"

namespace bront {

// Dates are TagDate words and times DosTime words (decode with TagDate::FromWord
// and DosTime::FromWord). Fields without a name of their own are named by kind
// and offset; the macro expansion is their only reader.
class TagUser : public FixedRecord<585> {
 public:
  static constexpr StringField Handle{0, 36};
  static constexpr StringField RealName{37, 36};
  static constexpr StringField String74{74, 30};    // ^U A
  static constexpr StringField String105{105, 30};  // ^U T
  static constexpr StringField CityState{136, 30};
  static constexpr StringField String167{167, 30};  // ^U K
  static constexpr WordField LastOnDate{198};       // TagDate
  static constexpr WordField LastOnTime{200};       // DosTime
  static constexpr StringField Password{202, 16};
  static constexpr StringField HomePhone{219, 12};
  static constexpr StringField String232{232, 10};  // ^U Z
  static constexpr StringField DataPhone{243, 12};
  static constexpr StringField String256{256, 40};  // ^U Y A
  static constexpr StringField String297{297, 40};  // ^U Y B
  static constexpr StringField String338{338, 40};  // ^U Y C
  static constexpr WordField Date379{379};          // TagDate, ^U Y D
  static constexpr WordField Date381{381};          // TagDate, ^U Y E
  static constexpr CharField Char391{391};          // ^U Y J
  static constexpr CharField Char392{392};          // ^U Y K
  static constexpr CharField Char393{393};          // ^U Y L
  static constexpr CharField Char394{394};          // ^U Y M
  static constexpr RealField Real446{446};          // ^U 6
  static constexpr RealField UploadK{452};
  static constexpr RealField DownloadK{458};
  static constexpr IntField UserNumber{464};
  static constexpr WordField Posts{468};
  static constexpr WordField Calls{472};
  static constexpr WordField Uploads{474};
  static constexpr WordField Downloads{476};
  static constexpr WordField Word480{480};          // ^U B
  static constexpr WordField MinutesUsed{482};
  static constexpr WordField Credits{484};
  static constexpr WordField Debits{486};
  static constexpr WordField Word488{488};          // ^U ^
  static constexpr WordField Word490{490};          // ^U @
  static constexpr WordField Date492{492};          // TagDate: day count in QuickBBS
  static constexpr ByteField SecLevel{497};
  static constexpr ByteField Byte498{498};          // ^U D
  static constexpr ByteField Byte499{499};          // ^U H
  static constexpr ByteField Byte500{500};          // second number of ^U X
  static constexpr ByteField ScreenLines{501};
  static constexpr ByteField Byte502{502};          // ^U 7
  static constexpr CharField Gender{504};
  static constexpr FlagSetField AccessFlags{509};
  static constexpr OptionSetField Options{513};
  static constexpr WordField Date516{516};          // TagDate, ^U N
  static constexpr WordField Date518{518};          // TagDate, ^U O
  static constexpr BlockField ColourSets{549, 20};  // two sets of ten PC attributes
  static constexpr WordField Word578{578};          // ^U I
};

static_assert(sizeof(TagUser) == 585);
static_assert(EndOf(TagUser::Word578) <= TagUser::kSize);

inline constexpr int kColourSetSize = 10;

// The PC text attribute for colour code `code` (0..9) of colour set `set` (0 or 1);
// 0 for a set or code outside those ranges.
uint8_t ColourAttribute(const TagUser& user, int set, int code);

}  // namespace bront

#endif  // BRONT_FORMATS_TAG_USER_H_
