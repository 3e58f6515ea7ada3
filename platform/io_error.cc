#include "platform/io_error.h"

#include <cerrno>

namespace bront {

namespace {
int g_pending_error = 0;
// The latest failure, kept after its number was taken.
uint64_t g_failures = 0;
int g_latest_code = 0;
IoErrorKind g_latest_kind = IoErrorKind::kTransient;
}  // namespace

void SetIoError(int code, IoErrorKind kind) {
  g_pending_error = code;
  if (code == 0) return;
  ++g_failures;
  g_latest_code = code;
  g_latest_kind = kind;
}

int TakeIoError() {
  int code = g_pending_error;
  g_pending_error = 0;
  return code;
}

int PeekIoError() { return g_pending_error; }

uint64_t IoFailureMark() { return g_failures; }

bool IsFinalIoFailure(int code, uint64_t mark) {
  return code != 0 && g_failures > mark && g_latest_code == code && g_latest_kind == IoErrorKind::kFinal;
}

KeptIoError::KeptIoError()
    : pending_(g_pending_error), failures_(g_failures), latest_code_(g_latest_code), latest_kind_(g_latest_kind) {}

KeptIoError::~KeptIoError() {
  g_pending_error = pending_;
  g_failures = failures_;
  g_latest_code = latest_code_;
  g_latest_kind = latest_kind_;
}

IoErrorKind IoErrorKindFromErrno(int err) {
  switch (err) {
    case EINTR:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EBUSY:
    case ETXTBSY:
    case ENFILE:
    // A network file system's answer for a name that was replaced under an
    // open file: opening the name again reaches the new one.
    case ESTALE:
      return IoErrorKind::kTransient;
    default:
      return IoErrorKind::kFinal;
  }
}

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case EBADF:
      return dos_error::kInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dos_error::kWriteError;
    case EROFS:
      return dos_error::kWriteProtected;
    default:
      // EACCES, EPERM, EISDIR, EBUSY, ETXTBSY, a lock held elsewhere and
      // anything the table does not name: the file cannot be had.
      return dos_error::kAccessDenied;
  }
}

std::string DosErrorText(int code) {
  switch (code) {
    case 0:
      return "no error";
    case dos_error::kFileNotFound:
      return "file not found";
    case dos_error::kPathNotFound:
      return "path not found";
    case dos_error::kTooManyOpenFiles:
      return "too many open files";
    case dos_error::kAccessDenied:
      return "access denied";
    case dos_error::kInvalidHandle:
      return "invalid file handle";
    case dos_error::kReadError:
      return "disk read error";
    case dos_error::kWriteError:
      return "disk write error";
    case dos_error::kFileNotOpen:
      return "file not open";
    case dos_error::kWriteProtected:
      return "disk is write-protected";
    default:
      return "error " + std::to_string(code);
  }
}

}  // namespace bront
