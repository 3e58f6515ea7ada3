#include "platform/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <utility>

#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/fault_point.h"
#include "platform/io_error.h"

namespace bront {

namespace {

constexpr size_t kBufferSize = 64 * 1024;
// What a read that does not go on from the last one fills at first.
constexpr size_t kSingleReadSize = 4 * 1024;

// The failures of this file, each with the kind io_error.h describes: only a
// lock, a name another program is renaming, or a call the host may answer
// differently a moment later are transient.
void Fail(int code) { SetIoError(code, IoErrorKind::kFinal); }
void FailLocked() { SetIoError(dos_error::kAccessDenied, IoErrorKind::kTransient); }

// A lock not had: another holder's, or a replaced file's (transient, error 5),
// or a failure of the lock itself, final unless `err` says otherwise and
// named on standard error, since error 5 alone reads as a permission.
void FailLock(LockOutcome outcome, int err, const std::string& host_path) {
  if (outcome != LockOutcome::kFailed) {
    FailLocked();
    return;
  }
  WarnOnce("lock " + std::to_string(err), "cannot lock " + host_path + ": " + std::strerror(err));
  SetIoError(DosErrorFromErrno(err), IoErrorKindFromErrno(err));
}

void FailRead(int err) {
  SetIoError(err == EBADF ? dos_error::kInvalidHandle : dos_error::kReadError, IoErrorKindFromErrno(err));
}

int WriteErrorFromErrno(int err) {
  if (err == EBADF) return dos_error::kInvalidHandle;
  if (err == EROFS) return dos_error::kWriteProtected;
  return dos_error::kWriteError;
}

void FailWrite(int err) { SetIoError(WriteErrorFromErrno(err), IoErrorKindFromErrno(err)); }

// ENOENT is "file not found" when the folder exists, else "path not found".
int MissingFileError(const std::string& host_path) {
  size_t slash = host_path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : host_path.substr(0, slash + 1);
  struct stat st;
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dos_error::kFileNotFound;
  return dos_error::kPathNotFound;
}

// A missing file in an existing folder may be another program's rename
// window (a DOS program replaces a file by deleting it and renaming the new
// one), so it is transient at an open; a missing folder is final.
void FailOpen(int err, const std::string& host_path) {
  if (err == ENOENT) {
    const int code = MissingFileError(host_path);
    SetIoError(code, code == dos_error::kFileNotFound ? IoErrorKind::kTransient : IoErrorKind::kFinal);
    return;
  }
  SetIoError(DosErrorFromErrno(err), IoErrorKindFromErrno(err));
}

// Nothing to wait for when a file to be deleted is missing.
void FailDelete(int err, const std::string& host_path) {
  SetIoError(err == ENOENT ? MissingFileError(host_path) : DosErrorFromErrno(err), IoErrorKindFromErrno(err));
}

// pwrite until all `size` bytes are written; false with errno set when they
// are not (the bytes before the failure may have been written).
bool PwriteAll(int fd, const uint8_t* data, size_t size, int64_t offset) {
  while (size > 0) {
    ssize_t written = pwrite(fd, data, size, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
    offset += written;
  }
  return true;
}

// Writes all of `data` at `offset`. A write that fails leaves the file no
// longer than it was: what a full disk let through past the old end (part of
// a record) is cut off again, so a file never ends in a torn record.
bool WriteFully(FaultOp op, int fd, const uint8_t* data, size_t size, int64_t offset) {
  struct stat before;
  const bool sized = fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  bool ok = false;
  if (FaultPointHit(op)) {
    // A disk that fills up in the middle of the write: what overwrites the
    // file needs no room and reaches it, and so does part of what lengthens
    // it; then the write fails with the fault's error.
    const int err = errno;
    const int64_t end = offset + static_cast<int64_t>(size);
    if (sized && end > before.st_size) {
      const size_t in_file = before.st_size > offset ? static_cast<size_t>(before.st_size - offset) : 0;
      const size_t part = FaultPointShortWriteBytes(size - in_file);
      if (part > 0) PwriteAll(fd, data, in_file + part, offset);
    }
    errno = err;
  } else {
    ok = PwriteAll(fd, data, size, offset);
  }
  if (!ok && sized) {
    const int err = errno;
    struct stat after;
    if (fstat(fd, &after) == 0 && after.st_size > before.st_size && ftruncate(fd, before.st_size) != 0) {
      // The cut failed too: the size the file has now is reported by the caller's reread.
    }
    errno = err;
  }
  return ok;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool GlobMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// DOS wildcards, case-insensitive: '*' any run, '?' any one character, and
// as on DOS an extension of ".*" also matches a name without an extension.
bool DosWildcardMatch(std::string_view pattern, std::string_view name) {
  if (GlobMatch(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return GlobMatch(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

enum class Wanted { kAnything, kRegularFile };

bool Accepts(Wanted wanted, const std::string& host_path) {
  // What the path resolution's look found there serves; a link is asked
  // after what it names, and a name found missing is asked after again, so
  // that a file another program made since is seen.
  switch (KnownEntryAt(host_path)) {
    case KnownEntry::kRegularFile: return true;
    case KnownEntry::kDirectory:
    case KnownEntry::kOther: return wanted == Wanted::kAnything;
    case KnownEntry::kMissing:
    case KnownEntry::kUnknown:
    case KnownEntry::kLink: break;
  }
  struct stat st;
  if (StatHostFile(host_path, st) != 0) return false;
  return wanted == Wanted::kAnything || S_ISREG(st.st_mode);
}

// DOS "find first": true when an entry matches `dos_name` (wildcards allowed
// in the last name). Like DOS, a folder other than a drive's root holds "."
// and "..", so "*.*" finds something in every existing subdirectory.
bool FindFirst(std::string_view dos_name, Wanted wanted) {
  dos_name = dos_name.substr(0, dos_name.find('\0'));
  size_t name_start = dos_name.find_last_of("\\/:");
  name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
  std::string_view pattern = dos_name.substr(name_start);
  if (pattern.empty()) return false;  // a folder text without a name finds nothing
  if (pattern.find_first_of("*?") == std::string_view::npos) {
    std::optional<std::string> host = Drives().DosToHost(dos_name);
    return host && Accepts(wanted, *host);
  }
  std::string_view folder = dos_name.substr(0, name_start);
  std::optional<std::string> full_folder = Drives().FullDosPath(folder);
  std::optional<std::string> host_folder = Drives().DosToHost(folder);
  if (!full_folder || !host_folder) return false;
  bool at_root = full_folder->size() == 3;  // "C:\"
  DIR* dir = opendir(host_folder->c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (!found) {
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    std::string_view name(entry->d_name);
    if (at_root && (name == "." || name == "..")) continue;
    if (!DosWildcardMatch(pattern, name)) continue;
    std::string host_path = *host_folder;
    if (host_path.back() != '/') host_path += '/';
    found = Accepts(wanted, host_path + std::string(name));
  }
  closedir(dir);
  return found;
}

// The last lock another holder kept this program from, looked at during
// the next retry pause.
struct HeldLock {
  std::string host_path;
  bool exclusive = false;
};
thread_local std::optional<HeldLock> last_held_lock;

// Whether another holder keeps the open file `fd` from being locked
// (`exclusive`ly or shared): asked without taking a lock, so that asking
// keeps no one from an attempt of their own. Nothing when the host cannot say.
std::optional<bool> HeldElsewhere(int fd, bool exclusive) {
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return std::nullopt;
  return lock.l_type != F_UNLCK;
}

int RetryPauseBaseMs() {
  constexpr int kDefaultMs = 5;
  const char* text = getenv("BRONT_RETRY_PAUSE_MS");
  if (text == nullptr || *text == '\0') return kDefaultMs;
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > 10000) {
    WarnOnce("BRONT_RETRY_PAUSE_MS", std::string("BRONT_RETRY_PAUSE_MS=") + text +
                                         " is not a number of milliseconds from 0 to 10000: " +
                                         std::to_string(kDefaultMs) + " is used");
    return kDefaultMs;
  }
  return static_cast<int>(value);
}

}  // namespace

LockOutcome LockWholeFile(int fd, bool exclusive, const std::string& host_path) {
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (!FaultPointHit(FaultOp::kLock) && fcntl(fd, F_OFD_SETLK, &lock) == 0) return LockOutcome::kHeld;
  switch (errno) {
    case EAGAIN:
    case EACCES:
      last_held_lock = HeldLock{host_path, exclusive};
      return LockOutcome::kHeldElsewhere;
    case ESTALE:
      return LockOutcome::kReplaced;
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
      WarnOnce("no locks", "the file system of " + host_path + " takes no locks (" + std::strerror(errno) +
                               "): its files are used unlocked, and nodes sharing it may undo each other's changes");
      return LockOutcome::kNoLocks;
    default:
      return LockOutcome::kFailed;
  }
}

LockedOpen OpenLocked(const std::string& host_path, bool exclusive,
                      const std::function<int(struct stat&)>& open_by_name) {
  // Each attempt after the first follows a replacement of the file; more than
  // a few in a row are left to the caller's next attempt.
  constexpr int kAttempts = 4;
  LockedOpen result;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    struct stat opened {};
    const int fd = open_by_name(opened);
    if (fd < 0) {
      result.open_error = errno;
      return result;
    }
    const LockOutcome outcome = LockWholeFile(fd, exclusive, host_path);
    if (outcome == LockOutcome::kHeldElsewhere || outcome == LockOutcome::kFailed) {
      FailLock(outcome, errno, host_path);
      close(fd);
      result.held_elsewhere = outcome == LockOutcome::kHeldElsewhere;
      return result;
    }
    // The size is taken under the lock, from the name: it is this file.
    if (outcome != LockOutcome::kReplaced && StatHostFile(host_path, result.st) == 0 &&
        result.st.st_dev == opened.st_dev && result.st.st_ino == opened.st_ino) {
      result.fd = fd;
      result.unlocked = outcome == LockOutcome::kNoLocks;
      return result;
    }
    close(fd);
  }
  FailLocked();
  result.held_elsewhere = true;  // another node keeps replacing it: worth waiting for
  return result;
}

DosFile::~DosFile() {
  if (IsOpen()) Close();
}

void DosFile::Reset() {
  fd_ = -1;
  readable_ = false;
  writable_ = false;
  byte_position_ = 0;
  file_size_ = 0;
  host_path_.clear();
  read_buffer_.clear();
  read_base_ = 0;
  write_buffer_.clear();
  write_base_ = 0;
  last_write_end_ = -1;
}

bool DosFile::OpenHost(const std::string& host_path, bool readable, bool writable, bool create, int* open_error) {
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= readable && writable ? O_RDWR : (writable ? O_WRONLY : O_RDONLY);
  // A write goes to the file HostFileToWrite chose: a link put in its place
  // since fails the open (ELOOP), and OpenForWriting looks at it again.
  if (writable) flags |= O_NOFOLLOW;
  if (create) flags |= O_CREAT;
  const LockedOpen opened = OpenLocked(host_path, writable, [&](struct stat& st) {
    // Not blocking on open, so that a FIFO in a file's place cannot hang the program.
    const int fd = FaultPointHit(FaultOp::kOpen) ? -1 : OpenHostFile(host_path, flags, 0666);
    if (fd < 0) return -1;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (create) NoteFileMade(host_path, regular ? KnownEntry::kRegularFile : KnownEntry::kUnknown);
    if (!regular && !S_ISCHR(st.st_mode)) {
      close(fd);
      errno = EISDIR;  // a directory (or other non-file) where a file should be: access denied
      return -1;
    }
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
  });
  if (opened.fd < 0) {
    if (opened.open_error != 0) FailOpen(opened.open_error, host_path);
    if (open_error != nullptr) *open_error = opened.open_error;
    return false;
  }
  // Emptied only once the lock is held, so that a file another node has open is never cut.
  const struct stat& st = opened.st;
  if (create && S_ISREG(st.st_mode) && !Empty(opened.fd, st.st_size)) return false;
  TakeOver(opened.fd, host_path, readable, writable, create ? 0 : st.st_size);
  return true;
}

bool DosFile::OpenForWriting(const std::string& host_path, bool readable, bool create) {
  std::optional<std::string> target = HostFileToWrite(host_path);
  int open_error = 0;
  if (!target) return false;
  if (OpenHost(*target, readable, true, create, &open_error)) return true;
  if (open_error != ELOOP || *target != host_path) return false;
  // A link came in the name's place since this run looked: it is followed
  // by the drive table's rule.
  TakeIoError();
  target = HostFileToWriteThroughLink(host_path);
  return target && OpenHost(*target, readable, true, create, nullptr);
}

bool DosFile::Empty(int fd, int64_t size) {
  // An empty file is not truncated: on ext4 a truncate to nothing makes the
  // close start writing the file out at once (its guard for files rewritten
  // in place), most of what creating a small file costs.
  if (!FaultPointHit(FaultOp::kTruncate) && (size == 0 || ftruncate(fd, 0) == 0)) return true;
  int err = errno;
  close(fd);
  FailWrite(err);
  return false;
}

void DosFile::TakeOver(int fd, const std::string& host_path, bool readable, bool writable, int64_t size) {
  fd_ = fd;
  file_size_ = size;
  readable_ = readable;
  writable_ = writable;
  host_path_ = host_path;
}

bool DosFile::AdoptNew(int fd, const std::string& host_path) {
  if (IsOpen()) Close();
  // As Create leaves a file: locked and emptied, though no one else knows the name yet.
  const LockOutcome outcome = LockWholeFile(fd, true, host_path);
  if (outcome != LockOutcome::kHeld && outcome != LockOutcome::kNoLocks) {
    FailLock(outcome, errno, host_path);
    close(fd);
    return false;
  }
  if (!Empty(fd, 0)) return false;  // made just now with O_EXCL
  TakeOver(fd, host_path, true, true, 0);
  return true;
}

bool DosFile::Open(std::string_view dos_name, uint8_t mode) {
  if (IsOpen()) Close();
  bool readable = false, writable = false;
  switch (mode & 0x07) {
    case 0: readable = true; break;
    case 1: writable = true; break;
    case 2: readable = writable = true; break;
    default:
      Fail(dos_error::kInvalidAccessCode);
      return false;
  }
  std::optional<std::string> host = Drives().DosToHost(dos_name);
  if (!host) {
    Fail(dos_error::kPathNotFound);
    return false;
  }
  if (writable) return OpenForWriting(*host, readable, false);
  return OpenHost(*host, readable, false, false, nullptr);
}

bool DosFile::OpenCopy(std::string_view dos_name, uint8_t mode) {
  if (!Open(dos_name, mode)) return false;
  // Without room for a copy the file itself is read, under its lock.
  KeptIoError kept;
  const char* tmpdir = getenv("TMPDIR");
  const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  const int copy = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (copy < 0) return true;
  std::vector<uint8_t> block(kBufferSize);
  int64_t copied = 0;
  while (copied < file_size_) {
    const ssize_t got = pread(fd_, block.data(), block.size(), copied);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || !PwriteAll(copy, block.data(), static_cast<size_t>(got), copied)) {
      close(copy);
      return true;
    }
    copied += got;
  }
  close(fd_);  // lets the lock go
  fd_ = copy;
  writable_ = false;
  return true;
}

bool DosFile::Create(std::string_view dos_name) {
  if (IsOpen()) Close();
  // The path resolution finds an existing file in any case, so it is rewritten under its own name.
  std::optional<std::string> host = Drives().DosToHost(dos_name);
  if (!host) {
    Fail(dos_error::kPathNotFound);
    return false;
  }
  if (host->back() == '/') {
    Fail(dos_error::kPathNotFound);  // no file name
    return false;
  }
  return OpenForWriting(*host, true, true);
}

bool DosFile::Close() { return CloseFile(false); }

bool DosFile::CloseStartingWriteBack() { return CloseFile(true); }

bool DosFile::CloseFile(bool start_write_back) {
  if (!IsOpen()) {
    Fail(dos_error::kFileNotOpen);
    return false;
  }
  bool ok = FlushWrites();
  // Only a request: where it is not served, the later push does all the work.
  if (ok && start_write_back) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (close(fd_) != 0 && ok) {
    Fail(dos_error::kWriteError);
    ok = false;
  }
  Reset();
  return ok;
}

int64_t DosFile::RecordCount() {
  if (!IsOpen()) {
    Fail(dos_error::kFileNotOpen);
    return 0;
  }
  return file_size_ / static_cast<int64_t>(record_size_);
}

void DosFile::RereadFileSize() {
  struct stat st;
  if (fstat(fd_, &st) == 0) file_size_ = st.st_size;
}

bool DosFile::Seek(int64_t record) {
  if (!IsOpen()) {
    Fail(dos_error::kFileNotOpen);
    return false;
  }
  int64_t size = static_cast<int64_t>(record_size_);
  if (record < 0 || record > std::numeric_limits<int64_t>::max() / size) {
    Fail(dos_error::kReadError);
    return false;
  }
  byte_position_ = record * size;
  return true;
}

bool DosFile::FillReadBuffer(int64_t byte_offset) {
  // A read that goes on from the buffer (at its end, or a record across its
  // end) is a pass through the file and gets the whole buffer; any other read
  // gets a small one, so that reading a single record costs no large read.
  const int64_t buffered_end = read_base_ + static_cast<int64_t>(read_buffer_.size());
  const bool goes_on = !read_buffer_.empty() && byte_offset >= read_base_ && byte_offset <= buffered_end;
  read_buffer_.resize(std::max(goes_on ? kBufferSize : kSingleReadSize, record_size_));
  read_base_ = byte_offset;
  size_t filled = 0;
  while (filled < read_buffer_.size()) {
    ssize_t got = pread(fd_, read_buffer_.data() + filled, read_buffer_.size() - filled,
                        byte_offset + static_cast<int64_t>(filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      read_buffer_.clear();
      FailRead(err);
      return false;
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
    // Short of what was asked: the end of the file. Asking again would only return nothing.
    if (filled >= record_size_ && filled < read_buffer_.size()) break;
  }
  read_buffer_.resize(filled);
  return true;
}

bool DosFile::Read(void* buffer) {
  if (!IsOpen()) {
    Fail(dos_error::kFileNotOpen);
    return false;
  }
  if (!readable_) {
    Fail(dos_error::kAccessDenied);
    return false;
  }
  const int64_t size = static_cast<int64_t>(record_size_);
  const int64_t buffered_end = read_base_ + static_cast<int64_t>(read_buffer_.size());
  bool in_buffer = byte_position_ >= read_base_ && byte_position_ + size <= buffered_end;
  if (!in_buffer) {
    // The file must hold every earlier write before it is read again.
    if (!FlushWrites() || !FillReadBuffer(byte_position_)) return false;
    if (static_cast<int64_t>(read_buffer_.size()) < size) {
      // A partial or missing record: the file is locked, no other node is
      // about to make it longer.
      Fail(dos_error::kReadError);
      return false;
    }
  }
  std::memcpy(buffer, read_buffer_.data() + (byte_position_ - read_base_), record_size_);
  byte_position_ += size;
  return true;
}

bool DosFile::FlushWrites() {
  if (write_buffer_.empty()) return true;
  if (!WriteFully(FaultOp::kFlush, fd_, write_buffer_.data(), write_buffer_.size(), write_base_)) {
    FailWrite(errno);
    read_buffer_.clear();  // it may show bytes that never reached the file
    // The bytes stay buffered: the next write, Flush or Close tries them again,
    // so that a retried write brings every earlier record to the file, not
    // only its own.
    return false;
  }
  write_buffer_.clear();
  return true;
}

bool DosFile::WriteAt(const uint8_t* data, size_t size) {
  if (!IsOpen()) {
    Fail(dos_error::kFileNotOpen);
    return false;
  }
  if (!writable_) {
    Fail(dos_error::kAccessDenied);
    return false;
  }
  const int64_t position = byte_position_;
  const int64_t length = static_cast<int64_t>(size);
  if (!write_buffer_.empty()) {
    int64_t buffer_end = write_base_ + static_cast<int64_t>(write_buffer_.size());
    if (position >= write_base_ && position <= buffer_end) {
      size_t offset = static_cast<size_t>(position - write_base_);
      if (offset == write_buffer_.size()) {
        write_buffer_.insert(write_buffer_.end(), data, data + size);  // a pass going on: no zeroing first
      } else {
        if (offset + size > write_buffer_.size()) write_buffer_.resize(offset + size);
        std::memcpy(write_buffer_.data() + offset, data, size);
      }
    } else if (!FlushWrites()) {
      return false;
    }
  }
  if (write_buffer_.empty()) {
    // A write that would fill the buffer by itself goes out at once, uncopied.
    if (position == last_write_end_ && size < kBufferSize) {
      write_base_ = position;
      write_buffer_.reserve(kBufferSize);
      write_buffer_.assign(data, data + size);
    } else if (!WriteFully(FaultOp::kWrite, fd_, data, size, position)) {
      FailWrite(errno);
      RereadFileSize();  // part of it may have been written
      read_buffer_.clear();  // so the read-ahead may no longer show the file
      return false;
    }
  }
  // Keep the read-ahead showing the file as written.
  const int64_t read_end = read_base_ + static_cast<int64_t>(read_buffer_.size());
  const int64_t from = std::max(position, read_base_);
  const int64_t to = std::min(position + length, read_end);
  if (from < to) {
    std::memcpy(read_buffer_.data() + (from - read_base_), data + (from - position),
                static_cast<size_t>(to - from));
  }
  byte_position_ = position + length;
  last_write_end_ = byte_position_;
  file_size_ = std::max(file_size_, byte_position_);
  if (write_buffer_.size() >= kBufferSize) return FlushWrites();
  return true;
}

bool DosFile::Write(const void* buffer) {
  return WriteAt(static_cast<const uint8_t*>(buffer), record_size_);
}

bool DosFile::WriteBytes(std::string_view bytes) {
  return WriteAt(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool DosFile::Flush() {
  if (!IsOpen()) {
    Fail(dos_error::kFileNotOpen);
    return false;
  }
  return FlushWrites();
}

bool DosFile::Sync() {
  if (!Flush()) return false;
  // The data and the size: what a record rewritten in place needs, without
  // the times that fsync would write as well.
  if (FaultPointHit(FaultOp::kSync) || fdatasync(fd_) != 0) {
    FailWrite(errno);
    return false;
  }
  return true;
}

namespace {

// Takes the file `dos_name` names off its name (`remove`, given the host path
// and what is there: unlink, or rename it away) as DOS does for a file that
// no other program holds: the exclusive lock is taken first, and a file that
// cannot be opened to ask for it (read-only, no handle left) is refused like
// one another program holds.
template <typename Remove>
bool RemoveName(std::string_view dos_name, FaultOp op, Remove remove) {
  std::optional<std::string> host = Drives().DosToHost(dos_name);
  if (!host) {
    Fail(dos_error::kPathNotFound);
    return false;
  }
  // The path resolution's look tells a file from a folder or a link; the
  // open below does not follow a link that came since.
  KnownEntry kind = KnownEntryAt(*host);
  if (kind == KnownEntry::kUnknown || kind == KnownEntry::kMissing) {
    struct stat st;
    if (StatHostFile(*host, st, false) != 0) {
      FailDelete(errno, *host);
      return false;
    }
    kind = KnownEntryOf(st);
  }
  if (kind == KnownEntry::kDirectory) {
    Fail(dos_error::kAccessDenied);
    return false;
  }
  int fd = -1;
  if (kind == KnownEntry::kRegularFile) {
    // The name must still name the locked file when it is taken away: the
    // file another node renamed over it meanwhile is not this one.
    const LockedOpen opened = OpenLocked(*host, true, [&](struct stat& opened_st) {
      const int opened_fd = OpenHostFile(*host, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
      if (opened_fd >= 0 && fstat(opened_fd, &opened_st) != 0) opened_st = {};
      return opened_fd;
    });
    if (opened.fd < 0) {
      if (opened.open_error != 0) FailDelete(opened.open_error, *host);
      return false;
    }
    fd = opened.fd;
  }
  bool ok = !FaultPointHit(op) && remove(*host, kind);
  if (ok) {
    NoteFileGone(*host);
  } else {
    FailDelete(errno, *host);
  }
  if (fd >= 0) close(fd);
  return ok;
}

}  // namespace

namespace {
std::optional<std::string> WriteTargetOrRefusal(const std::string& host_path, bool known_link) {
  std::string refusal;
  std::optional<std::string> target =
      known_link ? Drives().LinkWriteTarget(host_path, refusal) : Drives().WriteTarget(host_path, refusal);
  if (!target) {
    WarnOnce("link " + host_path, refusal);
    Fail(dos_error::kAccessDenied);
  }
  return target;
}
}  // namespace

std::optional<std::string> HostFileToWrite(const std::string& host_path) {
  return WriteTargetOrRefusal(host_path, false);
}

std::optional<std::string> HostFileToWriteThroughLink(const std::string& host_path) {
  return WriteTargetOrRefusal(host_path, true);
}

bool DeleteDosFile(std::string_view dos_name) {
  return RemoveName(dos_name, FaultOp::kDelete,
                    [](const std::string& host, KnownEntry) { return UnlinkHostFile(host) == 0; });
}

bool RenameDosFile(std::string_view dos_name, std::string_view new_dos_name) {
  const std::optional<std::string> target = Drives().DosToHost(new_dos_name);
  if (!target || target->back() == '/') {
    Fail(dos_error::kPathNotFound);
    return false;
  }
  return RemoveName(dos_name, FaultOp::kRename, [&](const std::string& host, KnownEntry kind) {
    const bool renamed = RenameHostFile(host, *target) == 0;
    if (renamed) NoteFileMade(*target, kind);
    return renamed;
  });
}

bool FileExists(std::string_view dos_name) { return FindFirst(dos_name, Wanted::kAnything); }

bool RegularFileExists(std::string_view dos_name) { return FindFirst(dos_name, Wanted::kRegularFile); }

bool AnyFileExists(std::string_view dos_dir, std::initializer_list<std::string_view> names) {
  std::string folder_text(dos_dir.substr(0, dos_dir.find('\0')));
  if (folder_text.empty()) folder_text = ".";
  if (folder_text.back() != '\\' && folder_text.back() != '/') folder_text += '\\';
  const std::optional<std::string> folder = Drives().DosToHost(folder_text);
  if (!folder) return false;
  for (const std::optional<std::string>& spelling : HostSpellings(*folder, names)) {
    if (spelling && Accepts(Wanted::kAnything, *folder + *spelling)) return true;
  }
  return false;
}

std::vector<std::string> MatchingFileNames(std::string_view dos_dir, std::string_view pattern) {
  std::vector<std::string> names;
  const std::optional<std::string> folder = Drives().DosToHost(dos_dir);
  if (!folder) return names;
  std::string host = *folder;
  if (host.back() != '/') host += '/';
  // Read anew each time: callers look for what other nodes left, under their locks.
  const std::vector<std::string> entries = HostFolderEntriesAnew(host);
  for (const std::string& name : entries) {
    if (DosWildcardMatch(pattern, name) && Accepts(Wanted::kRegularFile, host + name)) names.push_back(name);
  }
  return names;
}

bool DirectoryExists(std::string_view dos_dir) {
  std::string pattern(dos_dir.substr(0, dos_dir.find('\0')));
  if (pattern.empty() || (pattern.back() != '\\' && pattern.back() != '/')) pattern += '\\';
  return FileExists(pattern + "*.*");
}

int RetryPauseMs(int attempt_number) {
  // Doubling from the first pause up to the longest; a first pause set
  // longer than that stays as it is.
  constexpr int kLongestMs = 1000;
  const int first = RetryPauseBaseMs();
  const int longest = std::max(first, kLongestMs);
  long ms = first;
  for (int i = 1; i < attempt_number && ms < longest; ++i) ms *= 2;
  return static_cast<int>(std::min<long>(ms, longest));
}

int DrawRetryPauseMs(int attempt_number) {
  const int middle = RetryPauseMs(attempt_number);
  static std::minstd_rand random(std::random_device{}());
  return std::uniform_int_distribution<int>(middle - middle / 2, middle + middle / 2)(random);
}

bool RetryPauses::Wait(int attempt_number) {
  if (attempt_number != attempt_number_ || left_ms_ <= 0) {
    attempt_number_ = attempt_number;
    left_ms_ = DrawRetryPauseMs(attempt_number);
  }
  const std::optional<HeldLock> held = std::exchange(last_held_lock, std::nullopt);
  const int fd =
      held && left_ms_ > 0 ? open(held->host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) : -1;
  if (fd < 0) {
    PauseMs(left_ms_);
    left_ms_ = 0;
    return false;
  }
  // A look every few milliseconds (a network file system answers each one).
  const long step_ms = std::clamp(left_ms_ / 16, 1L, 5L);
  bool let_go = false;
  while (left_ms_ > 0 && !let_go) {
    const long ms = std::min(step_ms, left_ms_);
    PauseMs(ms);
    left_ms_ -= ms;
    let_go = HeldElsewhere(fd, held->exclusive) == false;
  }
  close(fd);
  return let_go && left_ms_ > 0;
}

void PauseMs(long ms) {
  if (ms <= 0) return;
  struct timespec pause {};
  pause.tv_sec = ms / 1000;
  pause.tv_nsec = (ms % 1000) * 1000000L;
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace bront
