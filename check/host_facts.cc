/*
 * Answers questions about the host through POSIX and Linux calls and the /proc tree. No function
 * here relies on an earlier call to another. A system call that fails shows in the result, as
 * fields left at their defaults, an empty list or a failure text. FileSystemOf and
 * GlusterClientCommandLines parse kernel text with the small helpers at the top, while the others
 * ask the kernel directly.
 */
#include "check/host_facts.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/fault_point.h"

namespace bront::check {
namespace {

// Far beyond any record, so that the probe meets only whole-file locks.
constexpr off_t kProbeOffset = off_t{1} << 40;

// Mount table fields escape blanks and backslashes as \ and three octal digits.
std::string UnescapeMountField(const std::string& field) {
  // "/mnt/my\040disk" holds the digits 040, octal for 32, and becomes "/mnt/my disk". A backslash
  // without three octal digits after it is copied as it stands.
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool IsWithin(const std::string& path, const std::string& mount_point) {
  // The root needs its own answer: in "/mnt" the character after the prefix "/" is 'm', which the
  // slash test below would refuse.
  if (mount_point == "/") return true;
  // A bare prefix is not enough: /mnt/board2 begins with /mnt/board but does not lie within it.
  return path.compare(0, mount_point.size(), mount_point) == 0 &&
         (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

bool IsRemoteType(const std::string& type) {
  static const char* const kRemote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "glusterfs",
                                        "afs", "lustre", "ocfs2", "gfs2", "fuseblk", "fuse"};
  if (type.rfind("fuse.", 0) == 0) return true;
  return std::find_if(std::begin(kRemote), std::end(kRemote), [&](const char* t) { return type == t; }) !=
         std::end(kRemote);
}

// Each argument in a cmdline file ends with a NUL, so "a\0b\0" gives two parts and no empty third.
// An empty argument between two others is kept, and so is a last part without its NUL.
std::vector<std::string> SplitAtNul(const std::string& bytes) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    parts.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::vector<FolderEntry> ListFolder(const std::string& host_folder) {
  std::vector<FolderEntry> entries;
  DIR* dir = opendir(host_folder.c_str());
  if (dir == nullptr) return entries;
  const std::string prefix = host_folder.empty() || host_folder.back() == '/' ? host_folder : host_folder + "/";
  while (const dirent* d = readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry entry;
    entry.name = name;
    struct stat st;
    const std::string path = prefix + name;
    // lstat sees the link itself, where stat would follow it. An entry that vanished after readdir
    // fails here and is still listed, as no link.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      entry.is_link = true;
      char target[PATH_MAX];
      // readlink writes no closing NUL, so the target is taken by its returned length.
      const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
      if (n >= 0) entry.link_target.assign(target, static_cast<size_t>(n));
      // Only ENOENT makes a link dead; a loop of links or a forbidden folder on the way leaves the
      // flag false.
      entry.dead_link = stat(path.c_str(), &st) != 0 && errno == ENOENT;
    }
    entries.push_back(entry);
  }
  closedir(dir);
  // readdir promises no order, and std::string compares bytes without regard to the locale.
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

FileFacts FactsOf(const std::string& host_path) {
  FileFacts facts;
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return facts;
  facts.exists = true;
  facts.is_directory = S_ISDIR(st.st_mode);
  // The seconds are widened first so that the product is 64 bits wide: 2 s and 5 ns give
  // 2000000005.
  facts.modified_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  facts.owner = st.st_uid;
  facts.mode = st.st_mode & 07777;
  // access() also takes account of access lists and a read-only mount, which the mode bits do not
  // show.
  facts.readable = access(host_path.c_str(), R_OK) == 0;
  facts.writable = access(host_path.c_str(), W_OK) == 0;
  return facts;
}

unsigned CurrentUser() { return geteuid(); }

std::string UserName(unsigned uid) {
  const passwd* entry = getpwuid(uid);
  // The name is copied at once, since a later getpwuid may overwrite the entry.
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

FileSystemFacts FileSystemOf(const std::string& host_folder) {
  FileSystemFacts facts;
  char resolved[PATH_MAX];
  // Mount points are listed as absolute paths, so links and relative parts must be resolved before
  // comparing.
  if (realpath(host_folder.c_str(), resolved) == nullptr) return facts;
  const std::string path = resolved;
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    // The number of optional fields varies, so the type is found from the lone "-" and not by a
    // fixed index.
    const auto dash = std::find(words.begin(), words.end(), "-");
    if (words.size() < 5 || dash == words.end() || dash + 1 == words.end()) continue;
    const std::string mount_point = UnescapeMountField(words[4]);
    // The last mount over a place counts; a longer mount point is nearer.
    if (!IsWithin(path, mount_point) || mount_point.size() < facts.mount_point.size()) continue;
    // For /srv/b/msgs, a table listing /, /srv/b and /srv takes the first, then the second, and
    // passes over the shorter third.
    facts.mount_point = mount_point;
    facts.type = *(dash + 1);
    facts.known = true;
  }
  facts.remote_or_fuse = facts.known && IsRemoteType(facts.type);
  struct statvfs vfs;
  // f_bavail leaves out blocks reserved for root and counts in units of f_frsize.
  if (statvfs(path.c_str(), &vfs) == 0) facts.free_bytes = uint64_t{vfs.f_bavail} * vfs.f_frsize;
  return facts;
}

LockProbe ProbeRangeLocks(const std::string& host_file) {
  LockProbe probe;
  // Open file description locks belong to the open and not to the process, so two opens here can
  // conflict as two programs would.
  const int first = open(host_file.c_str(), O_RDONLY | O_CLOEXEC);
  // Skipped after a failed first open, so that errno still tells why that one failed.
  const int second = first < 0 ? -1 : open(host_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (first < 0 || second < 0) {
    probe.failure = std::string("cannot be opened: ") + std::strerror(errno);
    if (first >= 0) close(first);
    return probe;
  }
  // Zeroed because the F_OFD commands require l_pid to be 0.
  struct flock shared {};
  shared.l_type = F_RDLCK;
  shared.l_whence = SEEK_SET;
  shared.l_start = kProbeOffset;
  shared.l_len = 1;
  // F_OFD_SETLK does not wait: a conflicting lock makes it fail at once with EAGAIN or EACCES.
  const bool taken = !FaultPointHit(FaultOp::kLock) && fcntl(first, F_OFD_SETLK, &shared) == 0;
  if (!taken) {
    if (errno == EAGAIN || errno == EACCES) {
      probe.held_elsewhere = true;
    } else {
      probe.failure = std::string("a lock is refused: ") + std::strerror(errno);
    }
  } else {
    struct flock asked {};
    asked.l_type = F_WRLCK;
    asked.l_whence = SEEK_SET;
    asked.l_start = kProbeOffset;
    asked.l_len = 1;
    // This only asks. The kernel overwrites `asked` with the lock in the way, or sets l_type to
    // F_UNLCK when there is none; the conflict is the answer hoped for.
    if (fcntl(second, F_OFD_GETLK, &asked) != 0) {
      probe.failure = std::string("a lock cannot be asked about: ") + std::strerror(errno);
    } else if (asked.l_type == F_UNLCK) {
      probe.failure = "a lock taken through one descriptor does not stop another";
    } else {
      probe.works = true;
    }
  }
  close(second);
  close(first);  // lets the shared lock go
  return probe;
}

std::vector<std::vector<std::string>> GlusterClientCommandLines(const std::string& mount_point) {
  std::vector<std::vector<std::string>> lines;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return lines;
  while (const dirent* d = readdir(proc)) {
    const std::string pid = d->d_name;
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::ifstream file("/proc/" + pid + "/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args = SplitAtNul(bytes);
    // A kernel thread or a process that has just ended gives no bytes; args[0] below needs at
    // least one part.
    if (args.empty()) continue;
    // Without a slash find_last_of gives npos, and npos + 1 is 0, so a bare name is kept whole.
    const std::string program = args[0].substr(args[0].find_last_of('/') + 1);
    if (program != "glusterfs") continue;
    // The match is exact: "/mnt/b/" does not find a client started with "/mnt/b".
    if (std::find(args.begin() + 1, args.end(), mount_point) == args.end()) continue;
    lines.push_back(std::move(args));
  }
  closedir(proc);
  return lines;
}

bool IsCharacterDevice(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace bront::check
