/*
 * Takes request files out of a folder, puts reply files into one and opens board folders by their
 * DOS path. The functions share no state: a failure comes back as an empty optional, false or -1,
 * with the reason in the caller's error string. File contents are checked on the open descriptor
 * rather than by name, since other processes can change the folder between two calls.
 */
#include "gate/gate_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bront {
namespace {

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Reads errno, so it has to run before a cleanup call such as close or unlink can change it.
std::string ErrorText(const std::string& what) { return what + ": " + std::strerror(errno); }

std::optional<std::string> RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

// The slash test keeps sibling names apart: /srv/board2 starts with /srv/board, but the character
// after the prefix is 2, so it is not within.
bool IsWithin(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

std::optional<TakenFile> ReadAll(int fd, size_t limit, std::time_t modified, const std::string& path,
                                 std::string* error) {
  // The extra byte lets the caller recognise an overlong file: with a limit of 100, a file of 5000
  // bytes gives a text of 101, and the rest is never read.
  TakenFile taken{std::string(limit + 1, '\0'), modified};
  size_t got = 0;
  while (got < taken.text.size()) {
    const ssize_t n = read(fd, taken.text.data() + got, taken.text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = ErrorText(path);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  taken.text.resize(got);
  return taken;
}

}  // namespace

// The entries "." and ".." are included, as readdir gives them.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  return names;
}

std::optional<TakenFile> TakeFile(const std::string& folder, const std::string& name, size_t limit,
                                  std::string* error, bool* left) {
  const std::string path = Joined(folder, name);
  *left = false;
  struct stat info{};
  if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    // A folder, a device or a pipe is nobody's request, and not the gate's
    // to open or remove.
    *error = path + " is no plain file";
    *left = true;
    return std::nullopt;
  }
  std::optional<TakenFile> taken;
  // O_NONBLOCK keeps the open from hanging on a pipe that took the name after lstat; the fstat
  // below then refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = ErrorText(path);  // ELOOP for a link, which is removed unfollowed
  } else {
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) taken = ReadAll(fd, limit, info.st_mtime, path, error);
    else *error = path + " is no plain file";
    close(fd);
  }
  // Runs even when opening or reading failed, so a bad request is gone too. ENOENT counts as
  // removed.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    // Left in place, it would be taken again and again.
    *error = ErrorText("cannot remove " + path);
    *left = true;
    return std::nullopt;
  }
  return taken;
}

void RemoveIfPresent(const std::string& folder, const std::string& name) { unlink(Joined(folder, name).c_str()); }

bool WriteWhole(const std::string& folder, const std::string& name, const std::string& text, std::string* error) {
  // The temporary lies in the same folder, hence on the same file system, which rename needs to
  // replace the target in one step.
  const std::string path = Joined(folder, name), temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = ErrorText(temporary);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = ErrorText(temporary);
      close(fd);
      unlink(temporary.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // A failed close can report a late write error, so the rename is then skipped and the old file
  // stays.
  if (close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    *error = ErrorText(path);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

int OpenBoardFolder(const DriveTable& drives, const std::string& dos_folder, std::string* error) {
  if (!IsFullDosPath(dos_folder)) {
    *error = "the folder " + dos_folder + " is no full DOS path";
    return -1;
  }
  const std::optional<std::string> host = drives.DosToHost(dos_folder);
  if (!host) {
    *error = "the drive of " + dos_folder + " is not in the drive table (BRONT_DRIVE_" + dos_folder.substr(0, 1) + ")";
    return -1;
  }
  // The folder is opened before it is checked, so the check below applies to the very folder
  // returned, even if a link in the path changes meanwhile.
  const int fd = open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = ErrorText(dos_folder + " (" + *host + ")");
    return -1;
  }
  // Where the folder really is, links resolved, must lie within a drive's folder.
  const std::optional<std::string> real = RealPath("/proc/self/fd/" + std::to_string(fd));
  // If the real path cannot be found, the loop is skipped and the folder refused. Drive folders
  // are resolved as well, so a drive that is itself a link still matches. On a match the caller
  // owns the descriptor.
  for (char letter = 'A'; real && letter <= 'Z'; ++letter) {
    const std::optional<std::string> drive = drives.HostFolder(letter);
    if (!drive) continue;
    const std::optional<std::string> real_drive = RealPath(*drive);
    if (real_drive && IsWithin(*real, *real_drive)) return fd;
  }
  close(fd);
  *error = dos_folder + " (" + *host + ") leads out of every drive of the drive table";
  return -1;
}

}  // namespace bront
