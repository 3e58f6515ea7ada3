#include "platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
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

// A symbolic link is followed, so that the file it names is replaced and the
// link stays; the file must then still be reachable through the drive table.
std::string FollowLink(const std::string& host_path) {
  struct stat st;
  if (lstat(host_path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return host_path;
  char resolved[PATH_MAX];
  if (realpath(host_path.c_str(), resolved) == nullptr) return host_path;
  if (!Drives().HostToDos(FolderOf(resolved))) return host_path;
  return resolved;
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
// left behind (one killed before its rename); a run still going may be
// writing its own and keeps it. Failures are no concern of the replacement.
void RemoveStaleTemporaries(const std::string& target, bool target_locked) {
  const std::string folder = FolderOf(target);
  const std::string base = target.substr(target.find_last_of('/') + 1);
  const std::string new_file = base + kNewFileSuffix;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string path = folder + entry->d_name;
    const std::optional<TemporaryName> name = ParseTemporaryName(entry->d_name, base);
    if ((name && TemporaryIsLeftOver(*name, path, target_locked)) ||
        (target_locked && entry->d_name == new_file && NewFileIsLeftOver(path))) {
      unlink(path.c_str());
    }
  }
  closedir(dir);
}

// Opens `path` (O_RDWR, with `extra` flags) when it is a regular file; -1
// with errno set otherwise (EISDIR for anything else in its place).
int OpenRegularFile(const std::string& path, int extra) {
  if (FaultPointHit(FaultOp::kOpen)) return -1;
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extra, 0666);
  if (fd < 0) return -1;
  struct stat st;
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

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Begin(std::string_view dos_name) {
  Abandon();
  locked_elsewhere_ = false;
  const std::optional<std::string> host = Drives().DosToHost(dos_name);
  if (!host || host->back() == '/') {
    SetIoError(dos_error::kPathNotFound, IoErrorKind::kFinal);
    return false;
  }
  const std::string target = FollowLink(*host);
  const std::string new_file = target + kNewFileSuffix;

  // The lock of the old file, or, while there is none, of the new file made
  // under a name every run of this replacement uses: no two runs replace the
  // same file at once, whether it exists yet or not.
  bool old_exists = false;
  LockedOpen held;
  for (int attempt = 1; held.fd < 0; ++attempt) {
    struct stat st;
    old_exists = stat(target.c_str(), &st) == 0;
    const std::string& lock_path = old_exists ? target : new_file;
    held = OpenLocked(lock_path, true, [&] { return OpenRegularFile(lock_path, old_exists ? 0 : O_CREAT); });
    if (held.fd >= 0 && !old_exists && stat(target.c_str(), &st) == 0) {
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
  old_fd_ = held.fd;
  // Only now, with the lock held: no other node is replacing the file.
  RemoveStaleTemporaries(target, !held.unlocked);

  // The new file beside the old one, so that the rename stays on one file
  // system; its name is made only once (O_EXCL), so no two runs share one.
  // Without an old file the new file is the one just locked, left over
  // bytes and all from a killed run: it is emptied, and a second descriptor
  // keeps its lock when the file is closed for the rename.
  std::string temporary = new_file;
  int fd = -1;
  int err = 0;
  if (!old_exists) {
    fd = held.st.st_size == 0 || ftruncate(old_fd_, 0) == 0 ? dup(old_fd_) : -1;
    err = errno;
  }
  for (int attempt = 0; old_exists && attempt < kNameAttempts && fd < 0; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld-%08x.%s.tmp", static_cast<long>(getpid()), RandomNumber(),
                  TemporaryHostTag().c_str());
    temporary = target + suffix;
    fd = FaultPointHit(FaultOp::kOpen) ? -1 : open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    err = errno;
    if (fd < 0 && err != EEXIST) break;
  }
  if (fd < 0) {
    if (!old_exists) unlink(new_file.c_str());
    if (old_fd_ >= 0) close(old_fd_);
    old_fd_ = -1;
    SetIoError(CreateErrorFromErrno(err), IoErrorKindFromErrno(err));
    return false;
  }
  // The old file's mode and owner are given to the new one at the commit,
  // unless the new one was made with them.
  const struct stat& old = held.st;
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
  // Removed while still locked, so that a run waiting for the lock of a new
  // file finds the name gone and makes its own.
  if (!temporary_.empty()) unlink(temporary_.c_str());
  if (file_.IsOpen()) file_.Close();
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
