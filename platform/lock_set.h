// Opening several files that must be held together (each open takes its
// sharing lock) without ever holding one while waiting for another: the set
// is taken in one fixed order (by host path, the same in every program), each
// open tried once without blocking; when one is held by another node, every
// file already opened is closed again, and the whole set is tried again after
// a pause (RetryPauses: with a random part, cut short once the lock that
// failed is let go).
#ifndef BRONT_PLATFORM_LOCK_SET_H_
#define BRONT_PLATFORM_LOCK_SET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_file.h"

namespace bront {

struct LockSetMember {
  DosFile* file;
  std::string dos_name;
  uint8_t mode;  // file_mode::kReadWrite or kReadOnlyDenyWrite
};

struct LockSetResult {
  int error = 0;  // 0 when every member is open; else the DOS error, none open
  size_t failed = 0;  // the member (index into the set given) that failed
  bool final = false;  // a failure waiting cannot clear (no permission, read-only, missing)
};

// Opens every member, `attempts` tries of the whole set at most. A final
// failure ends at once.
LockSetResult OpenLockSet(const std::vector<LockSetMember>& members, int attempts);

}  // namespace bront

#endif  // BRONT_PLATFORM_LOCK_SET_H_
