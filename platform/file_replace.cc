#include "platform/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
// Replacements waiting in a batch beyond which it may need more open files
// than a process is given at first (1024 on most hosts).
constexpr size_t kManyPending = 256;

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
// The folder's names are those this run has read already (one look serves
// the path resolution and every replacement there): a temporary file left
// since then is removed by a later run.
void RemoveStaleTemporaries(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = target.substr(folder.size());
  std::vector<std::string> stale;
  for (const std::string& name : HostFolderEntries(folder.empty() ? "." : folder)) {
    const long pid = TemporaryOwner(name, base);
    if (pid != 0 && kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH) stale.push_back(folder + name);
  }
  for (const std::string& path : stale) {
    if (unlink(path.c_str()) == 0) NoteFileGone(path);
  }
}

}  // namespace

bool IsReplacementTemporary(std::string_view name, std::string_view base) { return TemporaryOwner(name, base) != 0; }

void SetReplaceSystemCallsForTesting(const ReplaceSystemCalls* calls) {
  g_calls = calls != nullptr ? calls : &kRealCalls;
}

namespace {

// Gives the new file the old one's owner and mode where they differ and
// pushes it to the disk when it is to be synced; the DOS error, 0 when done.
int PushNewFile(const PendingReplacement& pending) {
  if (!pending.synced && !pending.owner_differs) return 0;
  const int fd = open(pending.temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return DosErrorFromErrno(errno);
  int error = 0;
  if (pending.owner_differs) {
    // What the sysop allowed on the old file holds for the new one; set
    // only now, so that a read-only old file still lets the new one be written.
    if (fchown(fd, pending.old_uid, pending.old_gid) != 0) {
      // Another owner can only be given by root; the file stays the runner's.
    }
    fchmod(fd, static_cast<mode_t>(pending.old_mode));
  }
  if (pending.synced && (FaultPointHit(FaultOp::kSync) || g_calls->sync(fd) != 0)) error = SyncErrorFromErrno(errno);
  close(fd);
  return error;
}

// The new names on the disk too, each folder once; the files themselves are
// whole whatever this gives.
void PushFolders(const std::vector<PendingReplacement>& renamed) {
  std::vector<std::string> done;
  for (const PendingReplacement& pending : renamed) {
    if (!pending.synced) continue;
    const std::string folder = FolderOf(pending.target);
    if (std::find(done.begin(), done.end(), folder) != done.end()) continue;
    done.push_back(folder);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      g_calls->sync(fd);
      close(fd);
    }
  }
}

}  // namespace

ReplacementBatch::~ReplacementBatch() { Abandon(); }

void ReplacementBatch::Add(PendingReplacement pending) {
  // Each waiting file holds its old file open: a run that replaces many asks
  // for all the open files the host allows it.
  if (pending_.size() == kManyPending) {
    rlimit files {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
      files.rlim_cur = files.rlim_max;
      setrlimit(RLIMIT_NOFILE, &files);
    }
  }
  pending_.push_back(std::move(pending));
}

int ReplacementBatch::TakeOver(const std::string& target) {
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->target != target) continue;
    const int old_fd = it->old_fd;
    unlink(it->temporary.c_str());
    pending_.erase(it);
    return old_fd;
  }
  return -1;
}

bool ReplacementBatch::Commit() {
  failed_name_.clear();
  int error = 0;
  const PendingReplacement* failed = nullptr;
  for (const PendingReplacement& pending : pending_) {
    error = PushNewFile(pending);
    if (error != 0) {
      failed = &pending;
      break;
    }
  }
  for (size_t i = 0; failed == nullptr && i < pending_.size(); ++i) {
    PendingReplacement& pending = pending_[i];
    if (FaultPointHit(FaultOp::kRename) || g_calls->rename(pending.temporary.c_str(), pending.target.c_str()) != 0) {
      error = DosErrorFromErrno(errno);
      failed = &pending;
    } else {
      pending.temporary.clear();
      NoteFileMade(pending.target);
    }
  }
  if (failed != nullptr) {
    failed_name_ = failed->dos_name;
    Abandon();
    SetIoError(error, IoErrorKind::kFinal);
    return false;
  }
  PushFolders(pending_);
  Abandon();  // only the old files' locks are left to let go
  return true;
}

void ReplacementBatch::Abandon() {
  for (const PendingReplacement& pending : pending_) {
    if (!pending.temporary.empty()) unlink(pending.temporary.c_str());
    if (pending.old_fd >= 0) close(pending.old_fd);
  }
  pending_.clear();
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
  bool old_exists = false;
  // A replacement of this file waiting in the batch holds its lock already.
  const int held = batch_ != nullptr ? batch_->TakeOver(target) : -1;
  if (held >= 0) {
    state_.old_fd = held;
    old_exists = fstat(held, &old) == 0;
  } else {
    old_exists = stat(target.c_str(), &old) == 0;
  }
  if (old_exists && held < 0) {
    if (!S_ISREG(old.st_mode)) {
      // a directory (or other non-file) where the file should be
      SetIoError(dos_error::kAccessDenied, IoErrorKind::kFinal);
      return false;
    }
    state_.old_fd = FaultPointHit(FaultOp::kOpen) ? -1 : open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (state_.old_fd < 0) {
      SetIoError(DosErrorFromErrno(errno), IoErrorKindFromErrno(errno));
      return false;
    }
    if (!LockWholeFile(state_.old_fd, true)) {
      close(state_.old_fd);
      state_.old_fd = -1;
      locked_elsewhere_ = true;
      SetIoError(dos_error::kAccessDenied, IoErrorKind::kTransient);
      return false;
    }
  }
  // Only now, with the old file held: no other node is replacing it.
  RemoveStaleTemporaries(target);

  // The new file beside the old one, so that the rename stays on one file
  // system; its name is made only once (O_EXCL), so no two runs share one.
  // No DOS name is ever looked up as a temporary one: making and removing it
  // needs no note for the path resolution (NoteFileMade, NoteFileGone).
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
    Release();
    SetIoError(CreateErrorFromErrno(err), IoErrorKindFromErrno(err));
    return false;
  }
  // The old file's mode and owner are given to the new one at the commit,
  // unless the new one was made with them.
  struct stat fresh {};
  state_.owner_differs = old_exists && (fstat(fd, &fresh) != 0 || (fresh.st_mode & 07777) != (old.st_mode & 07777) ||
                                        fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid);
  state_.old_mode = old.st_mode & 07777;
  state_.old_uid = old.st_uid;
  state_.old_gid = old.st_gid;
  state_.dos_name = dos_name;
  state_.temporary = temporary;
  state_.target = target;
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
  state_.synced = durability_ == Durability::kSynced;
  // A file to be pushed starts on its way to the disk now, so that the push
  // finds little left to do.
  if (!(state_.synced ? file_.CloseStartingWriteBack() : file_.Close())) {
    int error = TakeIoError();
    if (error == 0) error = dos_error::kWriteError;
    Abandon();
    SetIoError(error, IoErrorKind::kFinal);
    return false;
  }
  PendingReplacement complete = std::move(state_);
  state_ = PendingReplacement{};
  active_ = false;
  if (batch_ != nullptr) {
    batch_->Add(std::move(complete));
    return true;
  }
  ReplacementBatch alone;
  alone.Add(std::move(complete));
  return alone.Commit();
}

void FileReplacement::Abandon() {
  if (!active_ && state_.old_fd < 0) return;
  // A pending error the caller has yet to take outlives the clean-up.
  const KeptIoError kept;
  if (file_.IsOpen()) file_.Close();
  if (!state_.temporary.empty()) unlink(state_.temporary.c_str());
  Release();
}

void FileReplacement::Release() {
  if (state_.old_fd >= 0) close(state_.old_fd);
  state_ = PendingReplacement{};
  active_ = false;
}

}  // namespace bront
