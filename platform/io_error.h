// The pending I/O error, the state every file operation of the programs
// reports through.
//
// Who sets it: each DosFile operation (and DeleteDosFile) that fails leaves
// its DOS error number pending, with the kind of failure beside it: transient
// when another node can clear it by letting go of the file (a lock held
// elsewhere, a name in the middle of another program's rename), final when
// waiting cannot help (a full disk, a file too large, a read-only file system,
// no permission, a missing folder, a read past the end). The latest failure
// wins; a later success does not clear it.
//
// Who must take it: the code that retries or reports an operation calls
// TakeIoError() right after it (the retry helpers OpenWithRetry,
// ReadRecordWithRetry and WriteRecordWithRetry do so for their attempts) and
// should take it before the operation too, so that an old failure is not
// counted as the new one's.
//
// A forgotten take leaves the number pending: the next operation that is
// checked through the pending state, even one that succeeds, is then seen as
// failed with that old number and retried or reported for nothing. The kind is
// never taken: it stays with the latest failure, so that a retry loop can ask
// after the take whether the failure it just saw was final.
#ifndef BRONT_PLATFORM_IO_ERROR_H_
#define BRONT_PLATFORM_IO_ERROR_H_

#include <cstdint>
#include <string>

namespace bront {

namespace dos_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;  // also a lock conflict, a directory where a file should be
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInvalidAccessCode = 12;  // an open mode whose access bits are not 0, 1 or 2
inline constexpr int kReadError = 100;   // also reading past the end
inline constexpr int kWriteError = 101;  // also a full disk
inline constexpr int kFileNotOpen = 103;
inline constexpr int kWriteProtected = 150;  // read-only file system
}  // namespace dos_error

// Whether another node can clear a failure: the DOS numbers cannot say, a lock
// conflict and a permission error are both 5.
enum class IoErrorKind { kTransient, kFinal };

// Records `code` as the pending error (the latest failure wins). Without a
// kind the failure counts as transient, so that it is retried as before.
void SetIoError(int code, IoErrorKind kind = IoErrorKind::kTransient);
// Returns the pending error (0 when none) and clears it.
int TakeIoError();
// The pending error without clearing it.
int PeekIoError();

// A mark of the failures so far, taken before an attempt.
uint64_t IoFailureMark();
// True when the latest failure came after `mark`, left `code` and was final:
// an attempt that returned `code` need not be made again.
bool IsFinalIoFailure(int code, uint64_t mark);

// Keeps the pending error and the latest failure through a clean-up whose own
// failures do not matter: what was there at construction is there again at
// destruction.
class KeptIoError {
 public:
  KeptIoError();
  ~KeptIoError();
  KeptIoError(const KeptIoError&) = delete;
  KeptIoError& operator=(const KeptIoError&) = delete;

 private:
  int pending_;
  uint64_t failures_;
  int latest_code_;
  IoErrorKind latest_kind_;
};

// The DOS number for a host errno value.
int DosErrorFromErrno(int err);
// Whether a host errno value is one that another program can clear: an
// interrupted call, a resource busy for a moment, a lock held elsewhere
// (EAGAIN), a file replaced under a network file system's handle (ESTALE).
// EACCES is final here: from open() it is a permission; the lock step gives
// its own EACCES the transient kind itself.
IoErrorKind IoErrorKindFromErrno(int err);
// A short English description of a DOS error number, for messages.
std::string DosErrorText(int code);

}  // namespace bront

#endif  // BRONT_PLATFORM_IO_ERROR_H_
