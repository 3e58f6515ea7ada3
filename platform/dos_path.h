// DOS paths on the host. Drive X: is the host folder named by BRONT_DRIVE_X;
// when no BRONT_DRIVE_x variable is set at all, C: is the host root "/".
// Host names are matched case-insensitively, component by component (an exact
// match wins); new names are created as given (callers pass upper case).
#ifndef BRONT_PLATFORM_DOS_PATH_H_
#define BRONT_PLATFORM_DOS_PATH_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bront {

class DriveTable {
 public:
  // Reads BRONT_DRIVE_A .. BRONT_DRIVE_Z from the environment.
  static DriveTable FromEnvironment();
  // Drive letter -> host folder, with or without a trailing '/'; an empty
  // folder removes the drive, a relative one is taken from the working directory.
  void SetDrive(char letter, std::string host_folder);
  std::optional<std::string> HostFolder(char letter) const;

  // The current directory in DOS form ("C:\QBBS\"), or nothing when no drive holds it.
  std::optional<std::string> CurrentDosDirectory() const;
  // A host path (absolute, starting with '/') in DOS form: the drive whose folder
  // holds it, longest folder first. Keeps a trailing separator as "\" and the
  // host spelling of names; nothing when no drive holds it.
  std::optional<std::string> HostToDos(std::string_view host_path) const;
  // A DOS path ("C:\TAG\USER.LST", "TAG\X", "..\X", "\X", "X") as a host path:
  // relative paths are taken from the current directory, "." and ".." resolved,
  // and each existing component is matched case-insensitively. Components that
  // do not exist are kept as written; a trailing "\" gives a trailing '/'. The
  // text ends at a NUL byte, as a DOS name does; '/' also separates. Nothing
  // when the drive has no folder, or the path is relative and no drive holds
  // the current directory. In the table of an environment without any
  // BRONT_DRIVE_x, a folder that is not found is told once a run on standard
  // error, with the variable to set.
  std::optional<std::string> DosToHost(std::string_view dos_path) const;
  // A DOS path made absolute: drive letter, from the root, "." and ".." resolved
  // ("..\X" in C:\QBBS\ is "C:\X"); a trailing "\" is kept, a root is "C:\".
  // Names keep their spelling. Nothing when a relative path is given and no
  // drive holds the current directory.
  std::optional<std::string> FullDosPath(std::string_view dos_path) const;
  // The host file a write to `host_path` (a file DosToHost gave) changes: the
  // path itself, or, when it is a symbolic link, the file the link names
  // (which need not exist yet), so that in-place writes and whole-file
  // replacements both leave the link as it is. A link is followed only into
  // the table's drive folders: one that leads out of them, or cannot be
  // followed, gives nothing and the reason in `refusal`.
  std::optional<std::string> WriteTarget(const std::string& host_path, std::string& refusal) const;
  // The same for a `host_path` known to be a symbolic link (a write open
  // that did not follow it found one).
  std::optional<std::string> LinkWriteTarget(const std::string& host_path, std::string& refusal) const;

 private:
  // A DOS path taken apart: drive, names from the root, and whether it ended
  // in a separator (a directory).
  struct DosParts {
    char drive = 'C';
    std::vector<std::string> names;
    bool trailing_separator = false;
  };
  std::optional<DosParts> Split(std::string_view dos_path) const;
  std::optional<DosParts> HostToParts(std::string_view host_path) const;
  static std::string DosText(const DosParts& parts);

  // Host folders without a trailing '/' ("/" for the root), and the same
  // folder with symbolic links resolved, so that the working directory the
  // kernel reports is found under either spelling.
  std::optional<std::string> drives_[26];
  std::optional<std::string> resolved_drives_[26];
  // True for the table of an environment without any BRONT_DRIVE_x, where C:
  // is the host root: a folder not found there is most likely a table not set.
  bool root_by_default_ = false;
};

// The process-wide table, read from the environment at first use.
const DriveTable& Drives();
// Replaces the process-wide table (tests).
void SetDrives(DriveTable table);

// The spelling of each of `names` in the host folder `folder`: the name
// itself when it exists as written, else the first entry (in byte order) that
// equals it ignoring case and is no symbolic link to nothing, else nothing. Each name is looked up once a run
// and the folder read at most once, as long as this run notes what it
// changes there (NoteFileMade, NoteFileGone); what another program changes
// in the folder meanwhile is not seen.
std::vector<std::optional<std::string>> HostSpellings(const std::string& folder,
                                                      std::initializer_list<std::string_view> names);
// The names in the host folder `folder` (no "." or ".."), as this run read
// them once and noted its own changes since.
const std::vector<std::string>& HostFolderEntries(const std::string& folder);
// System calls on host paths, made from the descriptor of the path's folder
// (the *at calls), which this run opens once: on a network file system each
// name of a path costs a round trip every time the path is walked, and from
// the open folder only the last name does. A folder removed since it was
// opened is opened again. Each returns what its system call does, errno set.
int OpenHostFile(const std::string& path, int flags, mode_t mode = 0);
int StatHostFile(const std::string& path, struct stat& st, bool follow_link = true);
int UnlinkHostFile(const std::string& path);
int RenameHostFile(const std::string& from, const std::string& to);

// What this run's own look at a host path (one DosToHost gave) found there,
// without following a last symbolic link: kept, as the spellings are, until
// this run notes a change there; kUnknown when it was never looked at. A
// caller that must know the state of the moment (under a lock) asks the disk.
enum class KnownEntry { kUnknown, kMissing, kLink, kDirectory, kRegularFile, kOther };
KnownEntry KnownEntryAt(std::string_view host_path);
KnownEntry KnownEntryOf(const struct stat& st);

// To be called whenever this run makes (or renames to) the file or folder at
// `host_path`, or deletes (or renames away) the one there. `kind` is what
// was made, when the caller knows it.
void NoteFileMade(const std::string& host_path, KnownEntry kind = KnownEntry::kUnknown);
void NoteFileGone(const std::string& host_path);
// The names in the host folder `folder` read from the disk now, for one who
// looks for what other programs left there; kept as HostFolderEntries keeps
// them, and what this run knew of the folder that they contradict is
// looked up again.
const std::vector<std::string>& HostFolderEntriesAnew(const std::string& folder);

// A parameter or typed answer that starts with '/' is a host path: its DOS form
// through the table (unchanged when no drive holds it). Anything else unchanged.
std::string DosFormOfArgument(std::string_view text);

// True for a path from a drive's root ("C:\QBBS\", "c:\"): one that needs no
// current directory.
bool IsFullDosPath(std::string_view dos_path);

}  // namespace bront

#endif  // BRONT_PLATFORM_DOS_PATH_H_
