/*
 * Builds and recognises the note of the counters given to a door. Values are copied from the
 * door's copy of the user record, so a later comparison starts from what the door saw.
 */
#include "formats/door_base.h"

#include <algorithm>

namespace bront {
namespace {

constexpr std::string_view kSignature = "DBAS";

}  // namespace

DoorBase MakeDoorBase(int16_t record_number, const QbbsUser& given) {
  DoorBase base;
  std::copy(kSignature.begin(), kSignature.end(), base.Data(DoorBase::Signature));
  base.Set(DoorBase::Version, DoorBase::kVersion);
  base.Set(DoorBase::RecordNumber, record_number);
  base.Set(DoorBase::Name, given.Get(QbbsUser::Name));
  base.Set(DoorBase::MsgsPosted, given.Get(QbbsUser::MsgsPosted));
  base.Set(DoorBase::DownloadCount, given.Get(QbbsUser::DownloadCount));
  base.Set(DoorBase::DownloadKTotal, given.Get(QbbsUser::DownloadKTotal));
  base.Set(DoorBase::Credit, given.Get(QbbsUser::Credit));
  base.Set(DoorBase::Pending, given.Get(QbbsUser::Pending));
  return base;
}

// Only bytes 0 to 4 are looked at; the record number, name and counters may hold anything.
bool IsDoorBase(const DoorBase& base) {
  const uint8_t* signature = base.Data(DoorBase::Signature);
  return std::equal(kSignature.begin(), kSignature.end(), signature) &&
         base.Get(DoorBase::Version) == DoorBase::kVersion;
}

}  // namespace bront
