#include "services/tag_search.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/io_error.h"
#include "services/record_io.h"
#include "services/text.h"

namespace bront {
namespace {

// The directory part of a DOS path: up to and including the last "\" or ":".
std::string DirectoryPart(std::string_view dos_path) {
  size_t cut = dos_path.find_last_of("\\:");
  if (cut == std::string_view::npos) return {};
  return std::string(dos_path.substr(0, cut + 1));
}

// What the search gives for a file found at `dos_path`: its directory without
// blanks, ending in "\".
std::string SearchResult(std::string_view dos_path) {
  return WithBackslash(StripBlanks(DirectoryPart(dos_path)));
}

// The host's search path, split at ':'. Entries are host paths; only absolute
// ones can be reached through the drive table.
std::vector<std::string> SearchPathEntries() {
  std::vector<std::string> entries;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return entries;
  std::string_view rest(path);
  while (true) {
    size_t cut = rest.find(':');
    entries.emplace_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return entries;
}

// The last step: the current directory (bare name), then the search path.
// A match must be a file; a directory of that name does not count.
std::string SearchCurrentAndPath(std::string_view name) {
  if (RegularFileExists(name)) {
    std::optional<std::string> current = Drives().CurrentDosDirectory();
    // Where no drive holds the current directory there is no DOS form for
    // it; the empty result makes the callers use the bare name, which still
    // reaches the file found here.
    if (!current) return {};
    return SearchResult(*current + std::string(name));
  }
  for (const std::string& entry : SearchPathEntries()) {
    if (entry.empty() || entry.front() != '/') continue;
    std::string host_file = entry;
    if (host_file.back() != '/') host_file += '/';
    host_file += name;
    // The DOS form resolves "." and ".."; a folder that no drive holds has
    // no DOS name, so a file there cannot be used.
    std::optional<std::string> dos_file = Drives().HostToDos(host_file);
    if (!dos_file) continue;
    if (RegularFileExists(*dos_file)) return SearchResult(*dos_file);
  }
  return {};
}

std::string FindInStatusPaths(const TagStatus& status, std::string_view name,
                              const std::string* preferred) {
  const std::string path_d = status.Get(TagStatus::PathD);
  if (FileExists(path_d + std::string(name))) return path_d;
  if (preferred != nullptr && FileExists(*preferred + std::string(name))) return *preferred;
  // The status paths are used as stored: no backslash is added.
  for (StringField field : {TagStatus::PathA, TagStatus::PathB, TagStatus::PathC}) {
    std::string dir = status.Get(field);
    if (FileExists(dir + std::string(name))) return dir;
  }
  return SearchCurrentAndPath(name);
}

// Opens an existing file to read, retried while another node holds it.
// Returns 0 or the DOS error of the last attempt.
int OpenForReading(DosFile& file, const std::string& name, uint8_t mode) {
  return OpenWithRetry(kRetryAttempts, [&] {
    if (file.Open(name, mode)) return 0;
    int error = TakeIoError();
    return error != 0 ? error : dos_error::kAccessDenied;
  });
}

}  // namespace

std::string FindTagFileDir(const TagStatus& status, std::string_view name) {
  return FindInStatusPaths(status, name, nullptr);
}

std::string FindTagFileDir(const TagStatus& status, std::string_view name, std::string_view preferred) {
  const std::string preferred_dir(preferred);
  return FindInStatusPaths(status, name, &preferred_dir);
}

uint8_t ReadingFileMode() {
  return IsSharePresent() ? file_mode::kReadOnlyDenyWrite : file_mode::kReadWrite;
}

bool ReadStatusAndUser(TagStatus& status, TagUser& user, std::string_view directory, int16_t n) {
  std::string dir(directory);
  if (LastChar(dir) != "\\") dir += '\\';
  const uint8_t mode = ReadingFileMode();

  // Another node may hold a file for a moment (the post-door update locks
  // both while it adds its totals), so the opens are retried; a record that
  // still cannot be read is a failure, never stale data reported as read.
  const std::string status_name = dir + "STATUS.DAT";
  if (!FileExists(status_name)) return false;
  DosFile status_file(TagStatus::kSize);
  if (OpenForReading(status_file, status_name, mode) != 0) return false;
  TagStatus read_status = status;
  const int status_error = ReadRecordWithRetry(status_file, 0, read_status);
  status_file.Close();
  TakeIoError();
  if (status_error != 0) return false;
  status = read_status;

  const std::string user_name = FindTagFileDir(status, "USER.LST") + "USER.LST";
  if (!FileExists(user_name)) return false;
  DosFile user_file(TagUser::kSize);
  if (OpenForReading(user_file, user_name, mode) != 0) return false;
  const int64_t count = user_file.RecordCount();
  const bool in_range = n >= 0 && n < count;
  int user_error = 0;
  // An out-of-range number reads record 0; an empty file reads nothing.
  if (count > 0) user_error = ReadRecordWithRetry(user_file, in_range ? n : 0, user);
  user_file.Close();
  TakeIoError();
  return in_range && user_error == 0;
}

bool SilverXpressPresent(std::string_view directory) { return AnyFileExists(directory, {"XPADM.EXE", "XPMAIL.EXE"}); }

}  // namespace bront
