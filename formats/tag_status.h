// TAG's STATUS.DAT: one 6253-byte record of directories, names, node settings,
// per-level tables and the day totals.
#ifndef BRONT_FORMATS_TAG_STATUS_H_
#define BRONT_FORMATS_TAG_STATUS_H_

#include <cstdint>

#include "formats/record.h"

namespace bront {

// Counted strings take the room up to the next known field, less the length byte.
// Fields without a name of their own are named by kind and offset.
class TagStatus : public FixedRecord<6253> {
 public:
  static constexpr StringField PathA{0, 40};
  static constexpr StringField PathB{41, 218};
  static constexpr StringField LastCaller{260, 80};
  static constexpr StringField String341{341, 12};     // S P
  static constexpr ByteField Byte354{354};             // QUICKCFG.DAT 1560 and 1561
  static constexpr CharField AutoFlagLetter{356};      // '@' = none
  static constexpr ByteField AutoFlagMinLevel{357};
  static constexpr StringField StartDate{363, 8};
  static constexpr AddressField MainAddress{372};
  static constexpr ByteField ModemIndex{761};
  static constexpr StringField PathC{762, 51};
  static constexpr StringField PathD{814, 41};
  static constexpr ByteField Byte856{856};             // S 1
  static constexpr ByteField Byte857{857};             // S 2
  static constexpr StringField SystemName{858, 50};
  static constexpr StringField SysopName{909, 36};
  static constexpr StringField String946{946, 40};     // QUICKCFG.DAT path at 889
  static constexpr StringField String987{987, 16};     // S Z
  static constexpr StringField String1004{1004, 20};   // S V
  static constexpr StringField String1025{1025, 255};  // QUICKCFG.DAT path at 755
  static constexpr RealField Real3545{3545};           // S N
  static constexpr RealField Real3551{3551};           // S 3
  static constexpr RealField DownloadKToday{3557};
  static constexpr WordField Word3581{3581};           // S X
  static constexpr WordField Word3583{3583};           // S %: minutes
  static constexpr WordField CallCount{3585};
  static constexpr WordField PostsToday{3587};
  static constexpr WordField Word3589{3589};           // S 7
  static constexpr WordField Word3591{3591};           // S 8
  static constexpr WordField Word3593{3593};           // S 9
  static constexpr WordField Word3603{3603};           // S E
  static constexpr WordField Word3605{3605};           // S H
  static constexpr WordField DownloadsToday{3607};
  static constexpr ByteField NodeNumber{3628};
  static constexpr ByteField MultiNode{3636};          // 0 = false
  static constexpr ByteField Byte3660{3660};           // QUICKCFG.DAT word at 3
  static constexpr BlockField LevelTime{3685, 512};    // 256 words by security level
  static constexpr BlockField LevelRatio{5733, 512};   // 256 words by security level
};

static_assert(sizeof(TagStatus) == 6253);
static_assert(EndOf(TagStatus::String1025) <= TagStatus::Real3545.offset);
static_assert(EndOf(TagStatus::LevelRatio) <= TagStatus::kSize);

inline constexpr int kSecurityLevels = 256;

// Entry `level` of the LevelTime or LevelRatio table; 0 for a level outside 0..255.
uint16_t LevelTime(const TagStatus& status, int level);
uint16_t LevelRatio(const TagStatus& status, int level);
// Sets entry `level`; a level outside 0..255 changes nothing.
void SetLevelTime(TagStatus& status, int level, uint16_t value);
void SetLevelRatio(TagStatus& status, int level, uint16_t value);

}  // namespace bront

#endif  // BRONT_FORMATS_TAG_STATUS_H_
