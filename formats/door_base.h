// DOORBASE.DAT: brontel's own note, beside EXITINFO.BBS in the door
// directory, of the counters it gave the door for one call. brontupd takes
// the door's change of each counter against these values, so that what the
// door never saw (credits above the cap, kilobytes above 16 bits, changes
// made on another node during the call) is kept.
//
// One record of 64 bytes, little-endian, no header:
//   0   4  "DBAS"                 signature
//   4   1  version, 1
//   5   1  0
//   6   2  signed 16-bit          USER.LST record of the caller (UserIndex + 1)
//   8  36  CountedString, 35      the caller's Name as given to the door
//  44   2  word                   MsgsPosted given
//  46   2  word                   DownloadCount given
//  48   2  word                   DownloadKTotal given
//  50   2  word                   Credit given
//  52   2  word                   Pending given
//  54  10  0
// A file of another size, signature or version is no note of this kind.
#ifndef BRONT_FORMATS_DOOR_BASE_H_
#define BRONT_FORMATS_DOOR_BASE_H_

#include <cstdint>
#include <string_view>

#include "formats/qbbs_user.h"
#include "formats/record.h"

namespace bront {

inline constexpr std::string_view kDoorBaseFileName = "DOORBASE.DAT";

class DoorBase : public FixedRecord<64> {
 public:
  static constexpr BlockField Signature{0, 4};
  static constexpr ByteField Version{4};
  static constexpr ByteField Byte5{5};
  static constexpr IntField RecordNumber{6};
  static constexpr StringField Name{8, 35};
  static constexpr WordField MsgsPosted{44};
  static constexpr WordField DownloadCount{46};
  static constexpr WordField DownloadKTotal{48};
  static constexpr WordField Credit{50};
  static constexpr WordField Pending{52};
  static constexpr BlockField Reserved{54, 10};

  static constexpr uint8_t kVersion = 1;
};
static_assert(sizeof(DoorBase) == 64);
static_assert(EndOf(DoorBase::Reserved) == DoorBase::kSize);

// The note of the counters in `given` (the door's copy of the caller's
// record) for USER.LST record `record_number`.
DoorBase MakeDoorBase(int16_t record_number, const QbbsUser& given);

// True when the record carries the signature and version above.
bool IsDoorBase(const DoorBase& base);

}  // namespace bront

#endif  // BRONT_FORMATS_DOOR_BASE_H_
