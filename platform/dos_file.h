// A DOS file of fixed-size records, as the programs use one. Every operation
// that fails leaves its DOS error number pending (io_error.h) and returns
// false; a failed read leaves the caller's buffer as it was. Sharing modes map
// to open-file-description locks on the whole file: read-only deny-write takes
// a shared lock, read/write an exclusive one; a lock that cannot be had is a
// failed open with DOS error 5.
//
// Reads are served from a read-ahead buffer and writes that continue the
// previous write are held in a write-behind buffer, so that a long pass costs
// about one system call per 64 KiB. A write that does not continue the previous
// one (a single record put back in place) goes to the file at once and reports
// its own failure; a failure of buffered writes shows at the write that fills
// the buffer, at Flush or at Close (error 101), and the buffered bytes are kept,
// so that repeating that write (or Flush) tries all of them again. Retry loops
// around writes that must be on disk call Flush (or Close) inside the attempt.
#ifndef BRONT_PLATFORM_DOS_FILE_H_
#define BRONT_PLATFORM_DOS_FILE_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.h"

namespace bront {

namespace file_mode {
inline constexpr uint8_t kReadWrite = 0x02;          // read/write, compatibility
inline constexpr uint8_t kReadOnlyDenyWrite = 0x20;  // read only, deny write
}  // namespace file_mode

class DosFile {
 public:
  // A record size of 0 is taken as 1.
  explicit DosFile(size_t record_size = 1) : record_size_(record_size == 0 ? 1 : record_size) {}
  ~DosFile();
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  // Opens an existing file (DOS "reset") with `mode`; closes any file open before.
  // Access bits 0 read, 1 write, 2 read/write (others: error 12); an open for
  // reading only takes the shared lock, any other the exclusive one.
  bool Open(std::string_view dos_name, uint8_t mode);
  // Opens a private copy of an existing file for reading: the file is opened
  // with `mode` (taking its sharing lock), copied whole into an unnamed
  // temporary file (in TMPDIR, else /tmp) and let go of at once; reads then
  // come from the copy, which no other node changes, and no lock is held.
  // When no copy can be made (no room), the file itself stays open.
  bool OpenCopy(std::string_view dos_name, uint8_t mode);
  // Creates the file empty, or empties it (DOS "rewrite"); always read/write.
  // An existing file in another case keeps its name; a new one is created as named.
  bool Create(std::string_view dos_name);
  // Takes over `fd`, a regular file open for reading and writing that this
  // program has just created at `host_path` under a name no other program
  // knows, and leaves it as Create would; on failure `fd` is closed.
  bool AdoptNew(int fd, const std::string& host_path);
  // Flushes and closes; false with the pending error when the flush failed or
  // no file was open (103). The destructor closes the same way.
  bool Close();
  // Closes as Close does, having first asked the system to begin writing the
  // file to the disk without waiting for it, so that a push soon after is cheap.
  bool CloseStartingWriteBack();
  bool IsOpen() const { return fd_ >= 0; }

  size_t record_size() const { return record_size_; }
  void set_record_size(size_t size) { record_size_ = size == 0 ? 1 : size; }

  // Whole records in the file (a partial tail record is not counted), buffered
  // writes included; 0 with error 103 when no file is open. The size is known
  // from the open on: while the file is open and locked no other node changes it.
  int64_t RecordCount();
  // Positions at record n (n * record size); seeking beyond the end is allowed,
  // a negative record fails with error 100.
  bool Seek(int64_t record);
  // The position in records (after WriteBytes, the whole records before it).
  int64_t Position() const { return byte_position_ / static_cast<int64_t>(record_size_); }
  // Reads one whole record at the position into `buffer` and advances; a
  // partial or missing record fails with error 100 and leaves `buffer` as it was.
  bool Read(void* buffer);
  // Writes one record at the position and advances; on a read-only open it
  // fails with error 5 (as Read does on a write-only one).
  bool Write(const void* buffer);
  // Writes raw bytes at the position and advances by their number (text files).
  bool WriteBytes(std::string_view bytes);
  // Pushes buffered writes to the file (error 101, 150 or 6 when that fails).
  bool Flush();
  // Flushes, then pushes the file to the disk (fdatasync), so that what was
  // written survives a power failure; error 101 when the disk refuses.
  bool Sync();

  // The host path of the open file (for messages), empty when closed.
  const std::string& host_path() const { return host_path_; }

 private:
  // Opens the host file; the errno of a failed open goes to `open_error` when given.
  bool OpenHost(const std::string& host_path, bool readable, bool writable, bool create, int* open_error);
  // Opens for writing the file a write to `host_path` changes (HostFileToWrite).
  bool OpenForWriting(const std::string& host_path, bool readable, bool create);
  // Empties the locked file `fd` of `size` bytes; on failure closes it, the error pending.
  static bool Empty(int fd, int64_t size);
  void TakeOver(int fd, const std::string& host_path, bool readable, bool writable, int64_t size);
  bool WriteAt(const uint8_t* data, size_t size);
  bool FillReadBuffer(int64_t byte_offset);
  bool FlushWrites();
  bool CloseFile(bool start_write_back);
  void Reset();
  void RereadFileSize();

  size_t record_size_;
  int fd_ = -1;
  bool readable_ = false;
  bool writable_ = false;
  int64_t byte_position_ = 0;
  int64_t file_size_ = 0;  // in bytes, buffered writes included
  std::string host_path_;
  // Read-ahead buffer (file bytes from read_base_; writes are copied into it,
  // so it always shows the file as written) and write-behind buffer (bytes to
  // be written at write_base_), so that long sequential passes cost one system
  // call per buffer rather than per record. A write that does not continue the
  // previous one goes straight to the file, so that a single record write
  // reports its failure at once.
  std::vector<uint8_t> read_buffer_;
  int64_t read_base_ = 0;
  std::vector<uint8_t> write_buffer_;
  int64_t write_base_ = 0;
  int64_t last_write_end_ = -1;
};

// What asking for the whole-file lock of an open file came to.
enum class LockOutcome {
  kHeld,
  // The file system takes no locks (EINVAL, ENOSYS, EOPNOTSUPP): the file is
  // used unlocked, which standard error is told once a run.
  kNoLocks,
  kHeldElsewhere,  // another holder's lock stands in the way
  kReplaced,       // ESTALE: a network file system's file was replaced; its name reaches the new one
  kFailed,         // the lock could not be had (ENOLCK, EIO, ENOTCONN, ...): errno tells why
};

// Takes the open-file-description lock on the whole of the open file `fd`
// that a sharing mode maps to (exclusive: read/write). `host_path` names the
// file in the note on a file system without locks.
LockOutcome LockWholeFile(int fd, bool exclusive, const std::string& host_path);

// A file opened by name and locked whole, or why it was not.
struct LockedOpen {
  int fd = -1;             // open and locked; -1 when not had
  int open_error = 0;      // errno of the open that failed; 0 when the lock failed (its DOS error pending)
  bool held_elsewhere = false;  // another holder's lock, or a file that kept being replaced
  bool unlocked = false;   // had on a file system without locks
  struct stat st {};       // the locked file, taken from its name under the lock
};

// Opens the file `host_path` names with `open_by_name` (a new descriptor and
// its fstat, or -1 with errno set) and takes its whole-file lock. A file replaced meanwhile
// (a new one renamed over the name, so the lock holds a file no one reads any
// more, or fails with ESTALE on a network file system) is opened by name and
// locked again, a few times; once had, the name names the locked file. A lock
// that cannot be had leaves error 5 pending: transient when another holder's
// lock or more replacements stand in the way, final when the lock failed.
LockedOpen OpenLocked(const std::string& host_path, bool exclusive,
                      const std::function<int(struct stat&)>& open_by_name);

// The host file a write to `host_path` changes (DriveTable::WriteTarget):
// a symbolic link is followed, into the drive folders only. A link out of
// them is told on standard error and gives nothing, error 5 pending.
std::optional<std::string> HostFileToWrite(const std::string& host_path);
// The same for a `host_path` found to be a link by a write open that does
// not follow one (O_NOFOLLOW failing with ELOOP).
std::optional<std::string> HostFileToWriteThroughLink(const std::string& host_path);

// Deletes a file; false (error pending) when it cannot be deleted (missing,
// a directory, held by another program, or not to be opened to ask).
bool DeleteDosFile(std::string_view dos_name);
// Renames a file within its drive, over `new_dos_name` if that exists (an
// existing name in another case keeps its spelling); refused as a delete is.
// A rename needs no room on the disk.
bool RenameDosFile(std::string_view dos_name, std::string_view new_dos_name);

// DOS "find first" with attribute mask 3Fh: true when anything matches the
// name, a directory or a wildcard pattern ('*', '?') included.
bool FileExists(std::string_view dos_name);
// True when `dos_name` names an existing regular file (not a directory).
bool RegularFileExists(std::string_view dos_name);
// True when any of `names` (no wildcards) exists in the folder `dos_dir` ("" is
// the current directory; a "\" is added when missing), each found as
// FileExists finds it: in any case, a directory counting too. The folder is
// looked through once for all the names, not once a name.
bool AnyFileExists(std::string_view dos_dir, std::initializer_list<std::string_view> names);
// The names of the regular files in the folder `dos_dir` (ending in a
// backslash) that the DOS wildcard `pattern` matches, as the host spells them.
std::vector<std::string> MatchingFileNames(std::string_view dos_dir, std::string_view pattern);
// True when a search for dir + "*.*" finds an entry: the directory exists and
// is not an empty root.
bool DirectoryExists(std::string_view dos_dir);

// Repeats `attempt` (which returns the pending error it caused, 0 on success)
// until it succeeds or `attempts` were made, pausing between attempts
// (RetryPauses) so that a lock another node holds for a moment is waited out.
// A failure that waiting cannot clear (a full disk, a read-only file system,
// no permission: IsFinalIoFailure) ends the loop at once. Returns the last
// error (0 on success).
template <typename Attempt>
int OpenWithRetry(int attempts, Attempt attempt);

// The pauses of one retry loop. The pause after failed attempt n (1, 2, ...)
// is 5 ms doubling up to 1 s, so that 11 attempts span about three seconds,
// each drawn at random from half to one and a half times that, so that two
// nodes that met do not meet again at the same moment. When the attempt met
// another holder's lock, the pause is cut short once that lock is let go and
// the loop tries again at once; that try counts no attempt, and if it fails
// too, the rest of the same pause follows. So a lock held for a moment costs
// about as long as it is held, and one held throughout gets every attempt,
// spaced as before. BRONT_RETRY_PAUSE_MS sets the first pause (0: no pause;
// a first pause longer than 1 s does not grow).
class RetryPauses {
 public:
  // Waits after failed attempt `attempt_number`: true when the pause was cut
  // short (try again without counting), false when it ran out.
  bool Wait(int attempt_number);

 private:
  int attempt_number_ = 0;
  long left_ms_ = 0;
};
// The middle length of the pause after attempt `attempt_number` in
// milliseconds, and a length drawn for it.
int RetryPauseMs(int attempt_number);
int DrawRetryPauseMs(int attempt_number);
// Sleeps `ms` milliseconds (none for 0 or less), a signal not ending it early.
void PauseMs(long ms);

template <typename Attempt>
int OpenWithRetry(int attempts, Attempt attempt) {
  RetryPauses pauses;
  int error = 0;
  for (int i = 1; i <= attempts;) {
    const uint64_t mark = IoFailureMark();
    error = attempt();
    if (error == 0 || IsFinalIoFailure(error, mark) || i == attempts) break;
    if (!pauses.Wait(i)) ++i;
  }
  return error;
}

}  // namespace bront

#endif  // BRONT_PLATFORM_DOS_FILE_H_
