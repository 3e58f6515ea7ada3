#include "platform/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <utility>

#include "platform/environment.h"

namespace bront {

namespace {

bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// The names of an absolute host path, "." and ".." resolved by text.
std::vector<std::string> HostNames(std::string_view path) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(start, end - start);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.emplace_back(name);
    }
    start = end + 1;
  }
  return names;
}

std::string JoinHost(const std::vector<std::string>& names) {
  if (names.empty()) return "/";
  std::string path;
  for (const std::string& name : names) path += "/" + name;
  return path;
}

std::string AppendHost(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The folder's path with every symbolic link resolved. The kernel resolves
// the whole path in one walk when the folder is opened; realpath, where /proc
// is not there to tell it, asks after each name in turn.
std::optional<std::string> ResolvedFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    char text[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), text, sizeof text);
    close(fd);
    if (length > 0 && length < static_cast<ssize_t>(sizeof text) && text[0] == '/') {
      return std::string(text, static_cast<size_t>(length));
    }
  }
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

std::optional<std::string> WorkingDirectory() {
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return std::nullopt;
  std::string result(cwd);
  free(cwd);
  return result;
}

// What this run found in each host folder, so that a DOS name is looked up on
// the disk once: each name asked for (as written) with the spelling found or
// none, and the folder's entries once they had to be read. What this run
// makes, renames or deletes is noted (NoteFileMade, NoteFileGone); what
// another program changes meanwhile is not seen.
struct FolderNames {
  std::map<std::string, std::optional<std::string>, std::less<>> spellings;
  // Host names as lstat found them while their spellings were looked up, so
  // that asking after the same file again needs no second call.
  std::map<std::string, KnownEntry, std::less<>> seen;
  std::optional<std::vector<std::string>> entries;
  // The folder opened (O_PATH) for the *at calls once asked for; -1 when it could not be.
  std::optional<int> fd;
};

std::map<std::string, FolderNames, std::less<>>& KnownFolders() {
  static std::map<std::string, FolderNames, std::less<>> folders;
  return folders;
}

// A folder is named with or without its last '/': the record is the same.
FolderNames& KnownFolder(std::string_view folder) {
  if (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  auto& folders = KnownFolders();
  auto it = folders.find(folder);
  if (it == folders.end()) it = folders.emplace(std::string(folder), FolderNames{}).first;
  return it->second;
}

// A host path as the *at calls take it: the descriptor of its folder and
// its last name; the whole path (AT_FDCWD) where the folder cannot be opened.
struct AtPath {
  int folder;
  std::string name;
  const char* c_str() const { return name.c_str(); }
};
AtPath AtHost(const std::string& host_path);

bool IsDriveFolder(std::string_view folder) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<std::string> drive = Drives().HostFolder(letter);
    if (drive && *drive == folder) return true;
  }
  return false;
}

// The descriptor of `folder` (named without its last '/') for the *at
// calls: a drive's folder is opened by its path, a folder below one from
// its parent's descriptor, so that only its own name is looked up.
int FolderFd(std::string_view folder) {
  FolderNames& known = KnownFolder(folder);
  if (known.fd) return *known.fd >= 0 ? *known.fd : AT_FDCWD;
  const size_t slash = folder.find_last_of('/');
  int parent = AT_FDCWD;
  std::string name(folder);
  if (slash != std::string_view::npos && slash > 0 && !IsDriveFolder(folder)) {
    parent = FolderFd(folder.substr(0, slash));
    if (parent != AT_FDCWD) name = folder.substr(slash + 1);
  }
  known.fd = openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return *known.fd >= 0 ? *known.fd : AT_FDCWD;
}

std::vector<std::string> ReadFolderEntries(const std::string& folder) {
  std::vector<std::string> entries;
  const int fd = OpenHostFile(AppendHost(folder, "."), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    if (fd >= 0) close(fd);
    return entries;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") entries.emplace_back(name);
  }
  closedir(dir);
  return entries;
}

const std::vector<std::string>& EntriesOf(const std::string& folder, FolderNames& known) {
  if (!known.entries) known.entries = ReadFolderEntries(folder);
  return *known.entries;
}

// lstat of `name` in `folder`, what it found noted in `known`; true when
// something is there.
bool LookAt(const std::string& folder, const std::string& name, FolderNames& known, struct stat& st) {
  if (StatHostFile(AppendHost(folder, name), st, false) == 0) {
    known.seen[name] = KnownEntryOf(st);
    return true;
  }
  if (errno == ENOENT) known.seen[name] = KnownEntry::kMissing;
  return false;
}

// A symbolic link that names nothing is no file in another case: a
// lower-case link left pointing at an upper-case file that was removed must
// not stand for it.
bool IsDeadLink(const std::string& path) {
  struct stat st;
  return StatHostFile(path, st, false) == 0 && S_ISLNK(st.st_mode) && StatHostFile(path, st) != 0 && errno == ENOENT;
}

// The name as written when it exists so; else in upper case, which of all
// its spellings comes first in byte order; else the first entry in byte
// order that equals it ignoring case. Only the last reads the folder. In
// another case than written, a link to nothing does not count.
std::optional<std::string> LookUpSpelling(const std::string& folder, std::string_view name, FolderNames& known) {
  struct stat st;
  std::string spelling(name);
  if (LookAt(folder, spelling, known, st)) return spelling;
  std::transform(spelling.begin(), spelling.end(), spelling.begin(), AsciiUpper);
  if (spelling != name && LookAt(folder, spelling, known, st) &&
      !(S_ISLNK(st.st_mode) && IsDeadLink(AppendHost(folder, spelling)))) {
    return spelling;
  }
  std::optional<std::string> first;
  for (const std::string& entry : EntriesOf(folder, known)) {
    if (SameNameIgnoringCase(entry, name) && (!first || entry < *first) && !IsDeadLink(AppendHost(folder, entry))) {
      first = entry;
    }
  }
  return first;
}

// The folder record of `host_path`'s folder with every name looked up that
// `host_path`'s name could answer dropped; `name` is set to that name.
FolderNames& ForgetSpellingsOf(const std::string& host_path, std::string& name) {
  const size_t slash = host_path.find_last_of('/');
  name = host_path.substr(slash + 1);
  FolderNames& known = KnownFolder(slash == 0 ? std::string_view("/") : std::string_view(host_path).substr(0, slash));
  std::erase_if(known.spellings, [&](const auto& entry) { return SameNameIgnoringCase(entry.first, name); });
  std::erase_if(known.seen, [&](const auto& entry) { return SameNameIgnoringCase(entry.first, name); });
  return known;
}

}  // namespace

std::vector<std::optional<std::string>> HostSpellings(const std::string& folder,
                                                      std::initializer_list<std::string_view> names) {
  std::vector<std::optional<std::string>> spellings;
  FolderNames& known = KnownFolder(folder);
  for (std::string_view name : names) {
    auto it = known.spellings.find(name);
    if (it == known.spellings.end()) {
      it = known.spellings.emplace(std::string(name), LookUpSpelling(folder, name, known)).first;
    }
    spellings.push_back(it->second);
  }
  return spellings;
}

const std::vector<std::string>& HostFolderEntries(const std::string& folder) {
  return EntriesOf(folder, KnownFolder(folder));
}

void NoteFileMade(const std::string& host_path, KnownEntry kind) {
  std::string name;
  FolderNames& known = ForgetSpellingsOf(host_path, name);
  if (known.entries && std::find(known.entries->begin(), known.entries->end(), name) == known.entries->end()) {
    known.entries->push_back(name);
  }
  if (kind != KnownEntry::kUnknown && kind != KnownEntry::kMissing) {
    // Its own spelling names it now: an exact match wins.
    known.spellings[name] = name;
    known.seen[name] = kind;
  }
}

void NoteFileGone(const std::string& host_path) {
  std::string name;
  FolderNames& known = ForgetSpellingsOf(host_path, name);
  if (known.entries) std::erase(*known.entries, name);
}

KnownEntry KnownEntryOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return KnownEntry::kLink;
  if (S_ISDIR(st.st_mode)) return KnownEntry::kDirectory;
  if (S_ISREG(st.st_mode)) return KnownEntry::kRegularFile;
  return KnownEntry::kOther;
}

const std::vector<std::string>& HostFolderEntriesAnew(const std::string& folder) {
  FolderNames& known = KnownFolder(folder);
  std::vector<std::string> entries = ReadFolderEntries(folder);
  // What the new look contradicts is looked up again when asked for.
  const auto any_case = [&](std::string_view name) {
    return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) { return SameNameIgnoringCase(e, name); });
  };
  const auto exact = [&](std::string_view name) { return std::find(entries.begin(), entries.end(), name) != entries.end(); };
  std::erase_if(known.spellings, [&](const auto& entry) { return entry.second.has_value() != any_case(entry.first); });
  std::erase_if(known.seen, [&](const auto& entry) { return (entry.second != KnownEntry::kMissing) != exact(entry.first); });
  known.entries = std::move(entries);
  return *known.entries;
}

namespace {

AtPath AtHost(const std::string& host_path) {
  const size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == host_path.size()) return {AT_FDCWD, host_path};
  const int folder = FolderFd(std::string_view(host_path).substr(0, slash));
  if (folder == AT_FDCWD) return {AT_FDCWD, host_path};
  return {folder, host_path.substr(slash + 1)};
}

// After a call from `at` found nothing: whether its folder was removed
// since it was opened, and so is to be opened again (errno is kept).
bool FolderWasRemoved(const std::string& host_path, const AtPath& at) {
  if (errno != ENOENT || at.folder == AT_FDCWD) return false;
  const int err = errno;
  struct stat st;
  const bool removed = fstat(at.folder, &st) == 0 && st.st_nlink == 0;
  if (removed) {
    // What was seen in it is gone with it; its names stay, as a caller may be going through them.
    FolderNames& known = KnownFolder(std::string_view(host_path).substr(0, host_path.find_last_of('/')));
    close(at.folder);
    known.fd.reset();
    known.spellings.clear();
    known.seen.clear();
  }
  errno = err;
  return removed;
}

template <typename Call>
int FromFolder(const std::string& host_path, Call call) {
  const AtPath at = AtHost(host_path);
  const int result = call(at);
  if (result >= 0 || !FolderWasRemoved(host_path, at)) return result;
  return call(AtHost(host_path));
}

}  // namespace

int OpenHostFile(const std::string& path, int flags, mode_t mode) {
  return FromFolder(path, [&](const AtPath& at) { return openat(at.folder, at.c_str(), flags, mode); });
}

int StatHostFile(const std::string& path, struct stat& st, bool follow_link) {
  return FromFolder(path, [&](const AtPath& at) {
    return fstatat(at.folder, at.c_str(), &st, follow_link ? 0 : AT_SYMLINK_NOFOLLOW);
  });
}

int UnlinkHostFile(const std::string& path) {
  return FromFolder(path, [&](const AtPath& at) { return unlinkat(at.folder, at.c_str(), 0); });
}

int RenameHostFile(const std::string& from, const std::string& to) {
  return FromFolder(from, [&](const AtPath& at) {
    const AtPath target = AtHost(to);
    const int result = renameat(at.folder, at.c_str(), target.folder, target.c_str());
    if (result == 0 || !FolderWasRemoved(to, target)) return result;
    const AtPath again = AtHost(to);
    return renameat(at.folder, at.c_str(), again.folder, again.c_str());
  });
}

KnownEntry KnownEntryAt(std::string_view host_path) {
  const size_t slash = host_path.find_last_of('/');
  if (slash == std::string_view::npos || slash + 1 == host_path.size()) return KnownEntry::kUnknown;
  const auto& folders = KnownFolders();
  const auto folder = folders.find(slash == 0 ? std::string_view("/") : host_path.substr(0, slash));
  if (folder == folders.end()) return KnownEntry::kUnknown;
  const auto entry = folder->second.seen.find(host_path.substr(slash + 1));
  return entry == folder->second.seen.end() ? KnownEntry::kUnknown : entry->second;
}

DriveTable DriveTable::FromEnvironment() {
  DriveTable table;
  bool any = false;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string variable = std::string("BRONT_DRIVE_") + letter;
    const char* value = getenv(variable.c_str());
    if (value == nullptr || *value == '\0') continue;
    table.SetDrive(letter, value);
    any = true;
  }
  if (!any) {
    table.SetDrive('C', "/");
    table.root_by_default_ = true;
  }
  return table;
}

void DriveTable::SetDrive(char letter, std::string host_folder) {
  letter = AsciiUpper(letter);
  if (letter < 'A' || letter > 'Z') return;
  size_t index = static_cast<size_t>(letter - 'A');
  if (host_folder.empty()) {
    drives_[index].reset();
    resolved_drives_[index].reset();
    return;
  }
  if (host_folder.front() != '/') {
    // A relative folder is taken from the working directory at the time it is set.
    std::optional<std::string> cwd = WorkingDirectory();
    host_folder = AppendHost(cwd.value_or("/"), host_folder);
  }
  drives_[index] = JoinHost(HostNames(host_folder));
  resolved_drives_[index].reset();
  std::optional<std::string> resolved = ResolvedFolder(*drives_[index]);
  if (resolved && *drives_[index] != *resolved) resolved_drives_[index] = std::move(resolved);
}

std::optional<std::string> DriveTable::HostFolder(char letter) const {
  letter = AsciiUpper(letter);
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return drives_[letter - 'A'];
}

std::optional<DriveTable::DosParts> DriveTable::HostToParts(std::string_view host_path) const {
  if (host_path.empty() || host_path.front() != '/') return std::nullopt;
  std::vector<std::string> names = HostNames(host_path);
  int best_letter = -1;
  size_t best_length = 0;
  for (int i = 0; i < 26; ++i) {
    for (const std::optional<std::string>* folder : {&drives_[i], &resolved_drives_[i]}) {
      if (!folder->has_value()) continue;
      std::vector<std::string> folder_names = HostNames(**folder);
      if (folder_names.size() > names.size()) continue;
      if (!std::equal(folder_names.begin(), folder_names.end(), names.begin())) continue;
      if (best_letter < 0 || folder_names.size() > best_length) {
        best_letter = i;
        best_length = folder_names.size();
      }
    }
  }
  if (best_letter < 0) return std::nullopt;
  DosParts parts;
  parts.drive = static_cast<char>('A' + best_letter);
  parts.names.assign(names.begin() + static_cast<std::ptrdiff_t>(best_length), names.end());
  for (const std::string& name : parts.names) {
    // A host name holding a backslash has no DOS form.
    if (name.find('\\') != std::string::npos) return std::nullopt;
  }
  parts.trailing_separator = host_path.back() == '/';
  return parts;
}

std::optional<DriveTable::DosParts> DriveTable::Split(std::string_view dos_path) const {
  // DOS names end at a NUL byte.
  dos_path = dos_path.substr(0, dos_path.find('\0'));
  DosParts parts;
  bool drive_given = false;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    char letter = AsciiUpper(dos_path[0]);
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    parts.drive = letter;
    drive_given = true;
    dos_path.remove_prefix(2);
  }
  bool from_root = !dos_path.empty() && IsDosSeparator(dos_path.front());
  if (!from_root || !drive_given) {
    std::optional<std::string> cwd = WorkingDirectory();
    std::optional<DosParts> current = cwd ? HostToParts(*cwd) : std::nullopt;
    if (current && (!drive_given || current->drive == parts.drive)) {
      parts.drive = current->drive;
      if (!from_root) parts.names = std::move(current->names);
    } else if (!drive_given) {
      return std::nullopt;  // no drive holds the current directory
    }
    // Another drive's current directory is its root.
  }
  size_t start = 0;
  std::string_view last;
  while (start <= dos_path.size()) {
    size_t end = start;
    while (end < dos_path.size() && !IsDosSeparator(dos_path[end])) ++end;
    std::string_view name = dos_path.substr(start, end - start);
    if (name == "..") {
      if (!parts.names.empty()) parts.names.pop_back();
    } else if (!name.empty() && name != ".") {
      parts.names.emplace_back(name);
    }
    if (!name.empty()) last = name;
    start = end + 1;
  }
  parts.trailing_separator = dos_path.empty() || IsDosSeparator(dos_path.back()) ||
                             last == "." || last == "..";
  return parts;
}

std::string DriveTable::DosText(const DosParts& parts) {
  std::string result = std::string(1, parts.drive) + ":\\";
  for (size_t i = 0; i < parts.names.size(); ++i) {
    if (i > 0) result += '\\';
    result += parts.names[i];
  }
  if (parts.trailing_separator && !parts.names.empty()) result += '\\';
  return result;
}

std::optional<std::string> DriveTable::FullDosPath(std::string_view dos_path) const {
  std::optional<DosParts> parts = Split(dos_path);
  if (!parts) return std::nullopt;
  return DosText(*parts);
}

std::optional<std::string> DriveTable::CurrentDosDirectory() const {
  std::optional<std::string> cwd = WorkingDirectory();
  if (!cwd) return std::nullopt;
  return HostToDos(*cwd + "/");
}

std::optional<std::string> DriveTable::HostToDos(std::string_view host_path) const {
  std::optional<DosParts> parts = HostToParts(host_path);
  if (!parts) return std::nullopt;
  return DosText(*parts);
}

std::optional<std::string> DriveTable::DosToHost(std::string_view dos_path) const {
  std::optional<DosParts> parts = Split(dos_path);
  if (!parts) return std::nullopt;
  const std::optional<std::string>& folder = drives_[parts->drive - 'A'];
  if (!folder) return std::nullopt;
  std::string host = *folder;
  bool exists = true;
  for (size_t i = 0; i < parts->names.size(); ++i) {
    const std::string& name = parts->names[i];
    std::optional<std::string> spelling;
    if (exists) spelling = HostSpellings(host, {name}).front();
    const bool folder_name = i + 1 < parts->names.size() || parts->trailing_separator;
    if (exists && !spelling && folder_name && root_by_default_) {
      DosParts missing{parts->drive, {parts->names.begin(), parts->names.begin() + static_cast<std::ptrdiff_t>(i + 1)},
                       true};
      WarnOnce("drive table", "No drive table is set (no BRONT_DRIVE_x), so C: is the host root / and " +
                                  DosText(missing) + " is not found there: set BRONT_DRIVE_C to the host folder "
                                  "of drive C:");
    }
    if (!spelling) exists = false;  // everything below a missing name is missing too
    host = AppendHost(host, spelling ? *spelling : name);
  }
  if (parts->trailing_separator && host.back() != '/') host += '/';
  return host;
}

std::optional<std::string> DriveTable::WriteTarget(const std::string& host_path, std::string& refusal) const {
  // The look of the path resolution tells whether the name is a link; a write
  // opens it without following one (O_NOFOLLOW), and a link made since is
  // found by that open (LinkWriteTarget).
  const KnownEntry known = KnownEntryAt(host_path);
  if (known != KnownEntry::kUnknown && known != KnownEntry::kLink) return host_path;
  struct stat st;
  if (StatHostFile(host_path, st, false) != 0 || !S_ISLNK(st.st_mode)) return host_path;
  return LinkWriteTarget(host_path, refusal);
}

std::optional<std::string> DriveTable::LinkWriteTarget(const std::string& host_path, std::string& refusal) const {
  struct stat st;
  std::string target;
  char resolved[PATH_MAX];
  if (realpath(host_path.c_str(), resolved) != nullptr) {
    target = resolved;
  } else if (errno == ENOENT) {
    // A link to a file not there yet: the file is made where the link points,
    // in a folder that must exist; a chain of links to nothing is not followed.
    char text[PATH_MAX];
    const ssize_t length = readlink(host_path.c_str(), text, sizeof text - 1);
    if (length <= 0) {
      refusal = host_path + " is a symbolic link that cannot be read";
      return std::nullopt;
    }
    std::string named(text, static_cast<size_t>(length));
    if (named.front() != '/') named = host_path.substr(0, host_path.find_last_of('/') + 1) + named;
    const size_t slash = named.find_last_of('/');
    const std::string name = named.substr(slash + 1);
    if (realpath(named.substr(0, slash + 1).c_str(), resolved) == nullptr || name.empty() || name == "." ||
        name == ".." || lstat(named.c_str(), &st) == 0) {
      refusal = host_path + " is a symbolic link to " + named + ", which is no file and cannot be made";
      return std::nullopt;
    }
    target = AppendHost(resolved, name);
  } else {
    refusal = host_path + " is a symbolic link that cannot be followed";
    return std::nullopt;
  }
  if (!HostToParts(target)) {
    refusal = host_path + " is a symbolic link to " + target +
              ", outside the folders of the drive table (BRONT_DRIVE_x): it is not written through";
    return std::nullopt;
  }
  return target;
}

namespace {
std::optional<DriveTable>& ProcessDrives() {
  static std::optional<DriveTable> drives;
  return drives;
}
}  // namespace

const DriveTable& Drives() {
  std::optional<DriveTable>& drives = ProcessDrives();
  if (!drives) drives = DriveTable::FromEnvironment();
  return *drives;
}

void SetDrives(DriveTable table) {
  ProcessDrives() = std::move(table);
  for (const auto& [folder, known] : KnownFolders()) {
    if (known.fd && *known.fd >= 0) close(*known.fd);
  }
  KnownFolders().clear();
}

std::string DosFormOfArgument(std::string_view text) {
  if (text.empty() || text.front() != '/') return std::string(text);
  std::optional<std::string> dos = Drives().HostToDos(text);
  return dos ? *dos : std::string(text);
}

bool IsFullDosPath(std::string_view dos_path) {
  return dos_path.size() >= 3 && ((dos_path[0] >= 'A' && dos_path[0] <= 'Z') || (dos_path[0] >= 'a' && dos_path[0] <= 'z')) &&
         dos_path[1] == ':' && dos_path[2] == '\\';
}

}  // namespace bront
