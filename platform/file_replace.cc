#include "platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/dos_path.h"
#include "platform/fault_point.h"
#include "platform/io_error.h"

namespace bront {

namespace {

constexpr ReplaceSystemCalls kRealCalls{&::fsync, &::rename};
const ReplaceSystemCalls* g_calls = &kRealCalls;

// Tries of a new temporary name when one already exists.
constexpr int kNameAttempts = 100;

std::string FolderOf(const std::string& host_path) {
  const size_t slash = host_path.find_last_of('/');
  return slash == std::string::npos ? "." : host_path.substr(0, slash + 1);
}

// A number no other process is likely to pick: the kernel's random bytes,
// or the clock where they cannot be had.
unsigned RandomNumber() {
  unsigned value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return value;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<unsigned>(now.tv_nsec) ^ static_cast<unsigned>(now.tv_sec);
}

// The error of a missing folder is "path not found", not "file not found".
int CreateErrorFromErrno(int err) { return err == ENOENT ? dos_error::kPathNotFound : DosErrorFromErrno(err); }

int SyncErrorFromErrno(int err) {
  if (err == EBADF) return dos_error::kInvalidHandle;
  if (err == EROFS) return dos_error::kWriteProtected;
  return dos_error::kWriteError;
}

// The process number in `name` when it is a temporary file of `base` as
// Begin names them ("BASE.<pid>-<8 hex digits>.tmp"); 0 when it is not one.
long TemporaryOwner(std::string_view name, std::string_view base) {
  if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.') {
    return 0;
  }
  std::string_view rest = name.substr(base.size() + 1);
  long pid = 0;
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 10) {
    pid = pid * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits == 0 || pid <= 0) return 0;
  rest.remove_prefix(digits);
  if (rest.size() != 1 + 8 + 4 || rest[0] != '-' || rest.substr(9) != ".tmp") return 0;
  for (char c : rest.substr(1, 8)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
  }
  return pid;
}

// Removes the temporary files of `target` that a run which no longer exists
// left behind (one killed before its rename); a process still running may be
// writing its own and keeps it. Failures are no concern of the replacement.
void RemoveStaleTemporaries(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = target.substr(folder.size());
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const long pid = TemporaryOwner(entry->d_name, base);
    if (pid == 0) continue;
    if (kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH) {
      unlink((folder + entry->d_name).c_str());
    }
  }
  closedir(dir);
}

}  // namespace

void SetReplaceSystemCallsForTesting(const ReplaceSystemCalls* calls) {
  g_calls = calls != nullptr ? calls : &kRealCalls;
}

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Begin(std::string_view dos_name) {
  Abandon();
  locked_elsewhere_ = false;
  const std::optional<std::string> host = Drives().DosToHost(dos_name);
  if (!host || host->back() == '/') {
    SetIoError(dos_error::kPathNotFound, IoErrorKind::kFinal);
    return false;
  }
  const std::optional<std::string> followed = HostFileToWrite(*host);
  if (!followed) return false;
  const std::string& target = *followed;

  struct stat old {};
  const bool old_exists = stat(target.c_str(), &old) == 0;
  if (old_exists) {
    if (!S_ISREG(old.st_mode)) {
      // a directory (or other non-file) where the file should be
      SetIoError(dos_error::kAccessDenied, IoErrorKind::kFinal);
      return false;
    }
    old_fd_ = FaultPointHit(FaultOp::kOpen) ? -1 : open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (old_fd_ < 0) {
      SetIoError(DosErrorFromErrno(errno), IoErrorKindFromErrno(errno));
      return false;
    }
    if (!LockWholeFile(old_fd_, true)) {
      close(old_fd_);
      old_fd_ = -1;
      locked_elsewhere_ = true;
      SetIoError(dos_error::kAccessDenied, IoErrorKind::kTransient);
      return false;
    }
  }
  // Only now, with the old file held: no other node is replacing it.
  RemoveStaleTemporaries(target);

  // The new file beside the old one, so that the rename stays on one file
  // system; its name is made only once (O_EXCL), so no two runs share one.
  std::string temporary;
  int fd = -1;
  int err = 0;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld-%08x.tmp", static_cast<long>(getpid()), RandomNumber());
    temporary = target + suffix;
    fd = FaultPointHit(FaultOp::kOpen) ? -1 : open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    err = errno;
    if (fd < 0 && err != EEXIST) break;
  }
  if (fd < 0) {
    if (old_fd_ >= 0) close(old_fd_);
    old_fd_ = -1;
    SetIoError(CreateErrorFromErrno(err), IoErrorKindFromErrno(err));
    return false;
  }
  // The old file's mode and owner are given to the new one at the commit,
  // unless the new one was made with them.
  struct stat fresh {};
  owner_differs_ = old_exists && (fstat(fd, &fresh) != 0 || (fresh.st_mode & 07777) != (old.st_mode & 07777) ||
                                  fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid);
  old_mode_ = old.st_mode & 07777;
  old_uid_ = old.st_uid;
  old_gid_ = old.st_gid;
  temporary_ = temporary;
  target_ = target;
  active_ = true;
  if (!file_.AdoptNew(fd, temporary)) {
    Abandon();  // keeps the error the adoption left
    if (PeekIoError() == 0) SetIoError(dos_error::kAccessDenied, IoErrorKind::kFinal);
    return false;
  }
  return true;
}

bool FileReplacement::Commit() {
  if (!active_) {
    SetIoError(dos_error::kFileNotOpen, IoErrorKind::kFinal);
    return false;
  }
  int error = 0;
  if (!file_.Close()) {
    error = TakeIoError();
    if (error == 0) error = dos_error::kWriteError;
  }
  const bool synced = durability_ == Durability::kSynced;
  if (error == 0 && (synced || owner_differs_)) {
    const int fd = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      error = DosErrorFromErrno(errno);
    } else {
      if (owner_differs_) {
        // What the sysop allowed on the old file holds for the new one; set
        // only now, so that a read-only old file still lets the new one be written.
        if (fchown(fd, old_uid_, old_gid_) != 0) {
          // Another owner can only be given by root; the file stays the runner's.
        }
        fchmod(fd, static_cast<mode_t>(old_mode_));
      }
      if (synced && (FaultPointHit(FaultOp::kSync) || g_calls->sync(fd) != 0)) error = SyncErrorFromErrno(errno);
      close(fd);
    }
  }
  if (error == 0 && (FaultPointHit(FaultOp::kRename) || g_calls->rename(temporary_.c_str(), target_.c_str()) != 0)) {
    error = DosErrorFromErrno(errno);
  }
  if (error != 0) {
    Abandon();
    SetIoError(error, IoErrorKind::kFinal);
    return false;
  }
  temporary_.clear();
  // The new name on the disk too; the file itself is whole whatever this gives.
  const int folder = synced ? open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (folder >= 0) {
    g_calls->sync(folder);
    close(folder);
  }
  Release();
  return true;
}

void FileReplacement::Abandon() {
  if (!active_ && old_fd_ < 0) return;
  // A pending error the caller has yet to take outlives the clean-up.
  const KeptIoError kept;
  if (file_.IsOpen()) file_.Close();
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  Release();
}

void FileReplacement::Release() {
  if (old_fd_ >= 0) close(old_fd_);
  old_fd_ = -1;
  target_.clear();
  active_ = false;
  owner_differs_ = false;
}

}  // namespace bront
