// Replacing a file whole. The new contents are written through a DosFile to
// a temporary file beside the old one, pushed to the disk (fsync) and renamed
// over the old file only when they are complete; meanwhile the old file is
// held with the exclusive lock a read/write open takes, so that no node opens
// it while it is being replaced and every reader sees either the old file or
// the whole new one. A failure anywhere leaves the old file as it was and
// removes the temporary file.
//
// The old file keeps its own spelling of its name (an existing "quickcfg.dat"
// is replaced as "quickcfg.dat"), its permission bits and, where the host
// allows, its owner; a symbolic link keeps pointing where it did and the file
// it names is replaced (or made), when that lies in the drive folders; a link
// out of them is refused (HostFileToWrite). A new file gets the name as
// given (callers pass upper case).
#ifndef BRONT_PLATFORM_FILE_REPLACE_H_
#define BRONT_PLATFORM_FILE_REPLACE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"

namespace bront {

// Whether the new file is pushed to the disk before the rename. The rename
// alone keeps a file whole against a killed program; the push also keeps it
// through a power failure, at a few milliseconds a file. A file made for one
// call only (the door's exchange files) is worth nothing after a power
// failure, which ends the call too.
enum class Durability { kSynced, kProcessEnd };

// A file written whole and waiting for its rename: what FileReplacement hands
// to a ReplacementBatch.
struct PendingReplacement {
  std::string dos_name;  // as given to Begin, for messages
  std::string target;     // the host path of the file replaced
  std::string temporary;  // the host path of the new file
  int old_fd = -1;        // the old file, locked; -1 when there was none
  bool synced = true;     // pushed to the disk before the rename
  // The old file's permission bits and owner, given to the new one when
  // they differ from what it was made with.
  bool owner_differs = false;
  unsigned old_mode = 0;
  unsigned old_uid = 0;
  unsigned old_gid = 0;
};

// Replacements committed together, the way package installers put many files
// in place: each new file is written whole (its write-back started at once)
// as the run goes, then at Commit all are pushed to the disk, then all are
// renamed, then each folder is pushed once. Until Commit every old file stays
// as it was and held; a failure before the renames leaves every one of them
// as it was.
class ReplacementBatch {
 public:
  ReplacementBatch() = default;
  // Abandons what was not committed.
  ~ReplacementBatch();
  ReplacementBatch(const ReplacementBatch&) = delete;
  ReplacementBatch& operator=(const ReplacementBatch&) = delete;

  // Pushes, renames and lets go every file handed over, in the order they
  // came. False with the DOS error pending when a step fails; failed_name()
  // then names the file (as given to Begin). A failed push leaves every old
  // file as it was; a failed rename, those not yet renamed. No temporary
  // file stays either way.
  bool Commit();
  // Removes every new file handed over and lets the old files go.
  void Abandon();
  const std::string& failed_name() const { return failed_name_; }

 private:
  friend class FileReplacement;
  void Add(PendingReplacement pending);
  // The old file of `target` that a replacement handed over holds, taken
  // over by a new replacement of the same file (its own new file removed);
  // -1 when none is pending.
  int TakeOver(const std::string& target);

  std::vector<PendingReplacement> pending_;
  std::string failed_name_;
};

class FileReplacement {
 public:
  // The new file is written in records of `record_size` bytes. With a
  // `batch`, Commit hands the complete new file to it, and the batch's
  // Commit pushes and renames it.
  explicit FileReplacement(size_t record_size = 1, Durability durability = Durability::kSynced,
                           ReplacementBatch* batch = nullptr)
      : file_(record_size), durability_(durability), batch_(batch) {}
  // Abandons a replacement that was begun and not committed.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Takes the exclusive lock of the file `dos_name` names (when it exists)
  // and creates the empty new file beside it; abandons any replacement begun
  // before. False with the DOS error pending when either fails; then
  // locked_elsewhere() tells whether another holder's lock was the cause
  // (the only failure worth trying again). Temporary files of the same file
  // left by a run that no longer exists (killed before its rename) are
  // removed once the old file is held. A replacement of the same file that
  // waits in the batch gives way to this one.
  bool Begin(std::string_view dos_name);
  // The new file, open for writing from Begin to Commit or Abandon.
  DosFile& file() { return file_; }
  bool active() const { return active_; }
  bool locked_elsewhere() const { return locked_elsewhere_; }

  // Writes out what the new file holds, pushes it to the disk and renames it
  // over the old file, then lets the old file's lock go; with a batch, only
  // writes it out and hands it over. False with the DOS error pending when
  // any step fails; the old file is then as it was and the temporary file is
  // gone.
  bool Commit();
  // Removes the new file and lets the old file's lock go; the old file stays
  // as it was. Nothing happens when no replacement is under way.
  void Abandon();

  // The host path of the file being replaced, empty when none is.
  const std::string& host_path() const { return state_.target; }
  // The host path of the temporary file, empty when none exists.
  const std::string& temporary_path() const { return state_.temporary; }

 private:
  void Release();

  DosFile file_;
  Durability durability_;
  ReplacementBatch* batch_;
  bool active_ = false;
  bool locked_elsewhere_ = false;
  PendingReplacement state_;
};

// The system calls a replacement makes that a test cannot make fail on a
// real file system; tests put failing ones in their place.
struct ReplaceSystemCalls {
  int (*sync)(int fd);
  int (*rename)(const char* from, const char* to);
};
// The calls in use; Replace...(nullptr) brings back the real ones.
void SetReplaceSystemCallsForTesting(const ReplaceSystemCalls* calls);

// True when `name` is a temporary file of the file named `base` (both names
// within one folder) as Begin names them: what a stopped run may leave.
bool IsReplacementTemporary(std::string_view name, std::string_view base);

}  // namespace bront

#endif  // BRONT_PLATFORM_FILE_REPLACE_H_
