// A test hook in the platform layer that makes one file operation fail, or
// ends the process there, so that tests can show what a fault in the middle
// of a run leaves on disk. It is off unless the environment variable
// BRONT_TEST_FAULT is set; the programs never set it.
//
// BRONT_TEST_FAULT is a comma-separated list:
//   op=write|flush|sync|truncate|rename|delete|open|lock   the operations
//                  counted; "change" counts all but open and lock, "any" (the
//                  default) all
//   n=N            the Nth counted operation of the run is hit (from 1)
//   errno=NAME     the hit operation fails as if the system call had given
//                  NAME (ENOSPC, EDQUOT, EFBIG, EROFS, EACCES, EPERM, EIO,
//                  EAGAIN, EINTR, ENOENT, EBUSY, ENOLCK, ESTALE, ENOTCONN,
//                  EINVAL, ENOSYS, EOPNOTSUPP) or a number; with op=lock it
//                  may be left out: EAGAIN, another holder's lock
//   repeat         every counted operation from the Nth on fails (a disk that stays full)
//   short          the hit write or flush first writes about half its bytes
//                  (a disk that fills up in the middle of a write), then fails;
//                  with repeat, the later hits write nothing
//   kill           the process ends at the Nth operation, before it, by
//                  SIGKILL: nothing still buffered in the process is written
//   count=PATH     the number of counted operations passed so far is kept in
//                  the host file PATH (a counting run finds how many N there are)
// For example "op=write,n=7,errno=ENOSPC", "op=flush,n=2,errno=ENOSPC,short",
// "op=lock,n=3" (the third lock meets another node's), "n=7,kill",
// "count=/tmp/points".
#ifndef BRONT_PLATFORM_FAULT_POINT_H_
#define BRONT_PLATFORM_FAULT_POINT_H_

#include <cstddef>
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
  kLock,      // taking the fcntl lock on a file just opened: EAGAIN (or
              // EACCES) is a lock another node holds, ESTALE a file replaced
              // meanwhile, EINVAL, ENOSYS or EOPNOTSUPP a file system
              // without locks, another errno a failed lock
};

// Called by the platform code just before the system call of `op`. False
// when no fault is set for this operation. True when the operation must fail:
// errno then holds the error to fail with, and the caller goes on as if the
// system call had failed. With "kill" it does not return.
bool FaultPointHit(FaultOp op);

// After FaultPointHit gave true for a write or flush: the number of bytes of
// the `size` it was to write that still reach the file before it fails (a
// short write); 0 unless "short" is set and this is the first hit.
size_t FaultPointShortWriteBytes(size_t size);

// Sets the hook from `text` (the form of BRONT_TEST_FAULT; empty: off) and
// starts counting from 0. The programs read the variable at their first
// operation; unit tests call this instead. A malformed text ends the process
// with a message, so that a test cannot pass with its fault silently off.
void ConfigureFaultPoint(std::string_view text);

}  // namespace bront

#endif  // BRONT_PLATFORM_FAULT_POINT_H_
