// A test hook in the platform layer that makes one file operation fail, or
// ends the process there, so that tests can show what a fault in the middle
// of a run leaves on disk. It is off unless the environment variable
// BRONT_TEST_FAULT is set; the programs never set it.
//
// BRONT_TEST_FAULT is a comma-separated list:
//   op=write|flush|sync|truncate|rename|delete|open   the operations counted;
//                  "change" counts all but open, "any" (the default) all
//   n=N            the Nth counted operation of the run is hit (from 1)
//   errno=NAME     the hit operation fails as if the system call had given
//                  NAME (ENOSPC, EDQUOT, EFBIG, EROFS, EACCES, EPERM, EIO,
//                  EAGAIN, EINTR, ENOENT, EBUSY) or a number
//   repeat         every counted operation from the Nth on fails (a disk that stays full)
//   kill           the process ends at the Nth operation, before it, by
//                  SIGKILL: nothing still buffered in the process is written
//   count=PATH     the number of counted operations passed so far is kept in
//                  the host file PATH (a counting run finds how many N there are)
// For example "op=write,n=7,errno=ENOSPC", "n=7,kill", "count=/tmp/points".
#ifndef BRONT_PLATFORM_FAULT_POINT_H_
#define BRONT_PLATFORM_FAULT_POINT_H_

#include <string_view>

namespace bront {

enum class FaultOp {
  kOpen,      // opening or creating a file
  kWrite,     // a write that goes to the file at once
  kFlush,     // buffered writes pushed to the file
  kSync,      // fsync
  kTruncate,  // emptying a file that is created again
  kRename,
  kDelete,
};

// Called by the platform code just before the system call of `op`. False
// when no fault is set for this operation. True when the operation must fail:
// errno then holds the error to fail with, and the caller goes on as if the
// system call had failed. With "kill" it does not return.
bool FaultPointHit(FaultOp op);

// Sets the hook from `text` (the form of BRONT_TEST_FAULT; empty: off) and
// starts counting from 0. The programs read the variable at their first
// operation; unit tests call this instead. A malformed text ends the process
// with a message, so that a test cannot pass with its fault silently off.
void ConfigureFaultPoint(std::string_view text);

}  // namespace bront

#endif  // BRONT_PLATFORM_FAULT_POINT_H_
