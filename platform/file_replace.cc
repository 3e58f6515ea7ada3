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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/dos_path.h"
#include "platform/fault_point.h"
#include "platform/io_error.h"

namespace bront {

namespace {

// A rename from the folders' descriptors (RenameHostFile).
int RenameInFolders(const char* from, const char* to) { return RenameHostFile(from, to); }

constexpr ReplaceSystemCalls kRealCalls{&::fsync, &RenameInFolders};
const ReplaceSystemCalls* g_calls = &kRealCalls;

// Tries of a new temporary name when one already exists.
constexpr int kNameAttempts = 100;
// Replacements waiting in a batch beyond which it may need more open files
// than a process is given at first (1024 on most hosts).
constexpr size_t kManyPending = 256;
// Tries of the lock when the target comes or goes between the look and the lock.
constexpr int kTargetAttempts = 3;
// Beside a target that does not exist yet: the new file, whose lock stands
// for the target's.
constexpr const char* kNewFileSuffix = ".new.tmp";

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

// 32-bit FNV-1a, to make a short tag of a long text.
uint32_t ShortHash(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

std::string ReadSmallFile(const char* path) {
  char buffer[128];
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

// A temporary file's name: "BASE.<pid>-<8 hex digits>.<host tag>.tmp"; runs
// before host tags wrote "BASE.<pid>-<8 hex digits>.tmp". The new file of a
// replacement whose target does not exist yet is "BASE.new.tmp".
struct TemporaryName {
  long pid = 0;
  std::string host;  // empty in the older form
};

bool IsLowerHex(std::string_view text, size_t digits) {
  if (text.size() != digits) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The parts of `name` when it is a temporary file of `base` as Begin names them.
std::optional<TemporaryName> ParseTemporaryName(std::string_view name, std::string_view base) {
  if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.') {
    return std::nullopt;
  }
  std::string_view rest = name.substr(base.size() + 1);
  TemporaryName parsed;
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 10) {
    parsed.pid = parsed.pid * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits == 0 || parsed.pid <= 0) return std::nullopt;
  rest.remove_prefix(digits);
  if (rest.size() < 1 + 8 + 4 || rest[0] != '-' || !IsLowerHex(rest.substr(1, 8), 8) ||
      rest.substr(rest.size() - 4) != ".tmp") {
    return std::nullopt;
  }
  rest = rest.substr(9, rest.size() - 9 - 4);
  if (rest.empty()) return parsed;
  if (rest[0] != '.' || !IsLowerHex(rest.substr(1), 8)) return std::nullopt;
  parsed.host = std::string(rest.substr(1));
  return parsed;
}

// Whether the temporary file `name` (at `path`) was left by a run that
// ended. Its process number means something only where it was written: in
// this running kernel's process space (the host tag). Another machine's file
// (or one from before a restart) is taken for left over when the replacement
// holds its target's lock, under which no one writes one, or when it is an
// hour old.
bool TemporaryIsLeftOver(const TemporaryName& name, const std::string& path, bool target_locked) {
  if (name.host.empty() || name.host == TemporaryHostTag()) {
    return kill(static_cast<pid_t>(name.pid), 0) == -1 && errno == ESRCH;
  }
  if (target_locked) return true;
  constexpr time_t kAnHour = 60 * 60;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_mtime + kAnHour < time(nullptr);
}

// Whether no one holds the new file `path` of a replacement that is being
// made: its lock is free (a run that was killed left it).
bool NewFileIsLeftOver(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool no_one_holds_it = fcntl(fd, F_OFD_SETLK, &lock) == 0;
  close(fd);
  return no_one_holds_it;
}

// Removes the temporary files of `target` that a run which no longer exists
// left behind (one killed before its rename); a process still running may be
// writing its own and keeps it. Failures are no concern of the replacement.
// The folder's names are those this run has read already (one look serves
// the path resolution and every replacement there): a temporary file left
// since then is removed by a later run.
void RemoveStaleTemporaries(const std::string& target, bool target_locked) {
  const std::string folder = FolderOf(target);
  const std::string base = target.substr(target.find_last_of('/') + 1);
  const std::string new_file = base + kNewFileSuffix;
  std::vector<std::string> stale;
  for (const std::string& name : HostFolderEntries(folder)) {
    const std::string path = folder + name;
    const std::optional<TemporaryName> parsed = ParseTemporaryName(name, base);
    if ((parsed && TemporaryIsLeftOver(*parsed, path, target_locked)) ||
        (target_locked && name == new_file && NewFileIsLeftOver(path))) {
      stale.push_back(path);
    }
  }
  for (const std::string& path : stale) {
    if (unlink(path.c_str()) == 0) NoteFileGone(path);
  }
}

// Opens `path` (O_RDWR, with `extra` flags) when it is a regular file; -1
// with errno set otherwise (EISDIR for anything else in its place). A link
// in its place is not followed: HostFileToWrite chose the file.
int OpenRegularFile(const std::string& path, int extra, struct stat& st) {
  if (FaultPointHit(FaultOp::kOpen)) return -1;
  const int fd = OpenHostFile(path, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | extra, 0666);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

}  // namespace

const std::string& TemporaryHostTag() {
  static const std::string tag = [] {
    // A process number can be asked after only in the process space it
    // belongs to: this running kernel (its boot id, new at every start) and
    // this process namespace (containers on one machine each have their own).
    std::string where = ReadSmallFile("/proc/sys/kernel/random/boot_id");
    char link[64] = {};
    if (readlink("/proc/self/ns/pid", link, sizeof link - 1) > 0) where += link;
    if (where.empty()) {
      char name[256] = {};
      gethostname(name, sizeof name - 1);
      where = std::string(name) + std::to_string(gethostid());
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(ShortHash(where)));
    return std::string(hex);
  }();
  return tag;
}

bool IsReplacementTemporary(std::string_view name, std::string_view base) {
  return ParseTemporaryName(name, base).has_value() || name == std::string(base) + kNewFileSuffix;
}

std::optional<std::string> ReplacementTemporaryOf(std::string_view name) {
  constexpr std::string_view kTmp = ".tmp";
  if (name.size() <= kTmp.size() || name.substr(name.size() - kTmp.size()) != kTmp) return std::nullopt;
  std::string_view stem = name.substr(0, name.size() - kTmp.size());
  // "BASE.new", or "BASE.<pid>-<8 hex digits>" with ".<host tag>" after it or not.
  std::string_view base = stem;
  if (stem.size() > 4 && stem.substr(stem.size() - 4) == ".new") {
    base = stem.substr(0, stem.size() - 4);
  } else {
    if (stem.size() > 9 && stem[stem.size() - 9] == '.') stem.remove_suffix(9);
    const size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    base = stem.substr(0, dot);
  }
  if (base.empty() || !IsReplacementTemporary(name, base)) return std::nullopt;
  return std::string(base);
}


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
      NoteFileMade(pending.target, KnownEntry::kRegularFile);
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
  std::optional<std::string> followed = HostFileToWrite(*host);
  if (!followed) return false;
  std::string target = *followed;
  std::string new_file = target + kNewFileSuffix;

  // The lock of the old file, or, while there is none, of the new file made
  // under a name every run of this replacement uses: no two runs replace the
  // same file at once, whether it exists yet or not. A replacement of this
  // file waiting in the batch holds the old file's lock already; one of a
  // file that does not exist yet gives its new file up.
  bool old_exists = false;
  LockedOpen held;
  held.fd = batch_ != nullptr ? batch_->TakeOver(target) : -1;
  if (held.fd >= 0 && StatHostFile(target, held.st) != 0) {
    close(held.fd);
    held.fd = -1;
  }
  old_exists = held.fd >= 0;
  for (int attempt = 1; held.fd < 0; ++attempt) {
    // At first the path resolution's look tells whether the file is there:
    // the lock then finds out whether it still is.
    const KnownEntry known = attempt == 1 ? KnownEntryAt(target) : KnownEntry::kUnknown;
    struct stat st;
    old_exists = known == KnownEntry::kRegularFile ||
                 (known != KnownEntry::kMissing && StatHostFile(target, st) == 0);
    const std::string& lock_path = old_exists ? target : new_file;
    held = OpenLocked(lock_path, true, [&](struct stat& opened) {
      return OpenRegularFile(lock_path, old_exists ? 0 : O_CREAT, opened);
    });
    if (held.fd < 0 && old_exists && held.open_error == ELOOP && target == *host) {
      // A link came in the name's place since this run looked: it is
      // followed by the drive table's rule.
      TakeIoError();
      followed = HostFileToWriteThroughLink(*host);
      if (!followed) return false;
      target = *followed;
      new_file = target + kNewFileSuffix;
      continue;
    }
    if (held.fd >= 0 && !old_exists && StatHostFile(target, st) == 0) {
      close(held.fd);  // the target came meanwhile: its own lock is the one
      held.fd = -1;
    } else if (held.fd < 0 && !(old_exists && held.open_error == ENOENT)) {
      // A failure of its own; the old file gone meanwhile is looked at again.
      locked_elsewhere_ = held.held_elsewhere;
      if (held.open_error != 0) SetIoError(CreateErrorFromErrno(held.open_error), IoErrorKindFromErrno(held.open_error));
      return false;
    }
    if (held.fd < 0 && attempt == kTargetAttempts) {
      locked_elsewhere_ = true;  // it keeps coming and going: another node is at it
      SetIoError(dos_error::kAccessDenied, IoErrorKind::kTransient);
      return false;
    }
  }
  state_.old_fd = held.fd;
  // Only now, with the lock held: no other node is replacing the file.
  RemoveStaleTemporaries(target, !held.unlocked);

  // The new file beside the old one, so that the rename stays on one file
  // system; its name is made only once (O_EXCL), so no two runs share one.
  // No DOS name is ever looked up as a temporary one: making and removing it
  // needs no note for the path resolution (NoteFileMade, NoteFileGone).
  // Without an old file the new file is the one just locked, left over
  // bytes and all from a killed run: it is emptied, and a second descriptor
  // keeps its lock when the file is closed for the rename.
  std::string temporary = new_file;
  int fd = -1;
  int err = 0;
  if (!old_exists) {
    fd = held.st.st_size == 0 || ftruncate(state_.old_fd, 0) == 0 ? dup(state_.old_fd) : -1;
    err = errno;
  }
  for (int attempt = 0; old_exists && attempt < kNameAttempts && fd < 0; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld-%08x.%s.tmp", static_cast<long>(getpid()), RandomNumber(),
                  TemporaryHostTag().c_str());
    temporary = target + suffix;
    fd = FaultPointHit(FaultOp::kOpen) ? -1 : OpenHostFile(temporary, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    err = errno;
    if (fd < 0 && err != EEXIST) break;
  }
  if (fd < 0) {
    if (!old_exists) unlink(new_file.c_str());
    Release();
    SetIoError(CreateErrorFromErrno(err), IoErrorKindFromErrno(err));
    return false;
  }
  // The old file's mode and owner are given to the new one at the commit,
  // unless the new one was made with them.
  const struct stat& old = held.st;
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
  // Removed while still locked, so that a run waiting for the lock of a new
  // file finds the name gone and makes its own.
  if (!state_.temporary.empty()) unlink(state_.temporary.c_str());
  if (file_.IsOpen()) file_.Close();
  Release();
}

void FileReplacement::Release() {
  if (state_.old_fd >= 0) close(state_.old_fd);
  state_ = PendingReplacement{};
  active_ = false;
}

}  // namespace bront
