// What the board check asks of the host: folder entries, a file's owner and
// rights, the file system a folder is on, whether byte-range locks work there,
// and the command line of a GlusterFS client. Every question only reads; the
// lock probe takes a shared lock for a moment and lets it go.
#ifndef BRONT_CHECK_HOST_FACTS_H_
#define BRONT_CHECK_HOST_FACTS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace bront::check {

struct FolderEntry {
  std::string name;
  bool is_link = false;
  bool dead_link = false;    // a symbolic link whose target does not exist
  std::string link_target;   // as the link reads, for a link
};

// The entries of the host folder (no "." and ".."), in byte order; empty when
// it cannot be read.
std::vector<FolderEntry> ListFolder(const std::string& host_folder);

struct FileFacts {
  bool exists = false;  // following links
  bool is_directory = false;
  int64_t modified_ns = 0;
  unsigned owner = 0;
  unsigned mode = 0;      // permission bits
  bool readable = false;  // by this process, as the kernel decides (root reads all)
  bool writable = false;
};
FileFacts FactsOf(const std::string& host_path);

unsigned CurrentUser();
// The user's login name, or the number when it has none.
std::string UserName(unsigned uid);

struct FileSystemFacts {
  std::string type;         // as /proc/self/mountinfo names it: "ext4", "fuse.glusterfs", "nfs4"
  std::string mount_point;  // where it is mounted
  bool remote_or_fuse = false;
  uint64_t free_bytes = 0;  // for this user
  bool known = false;       // false when the mount table could not be read
};
FileSystemFacts FileSystemOf(const std::string& host_folder);

// Whether byte-range locks work on the file: a shared lock on one byte through
// one descriptor must show as a conflict to a second descriptor asking for an
// exclusive one. `failure` says what went wrong otherwise; `held_elsewhere`
// when another program holds the file locked right now (nothing known then).
struct LockProbe {
  bool works = false;
  bool held_elsewhere = false;
  std::string failure;
};
LockProbe ProbeRangeLocks(const std::string& host_file);

// The arguments of every running glusterfs process that serves `mount_point`.
std::vector<std::vector<std::string>> GlusterClientCommandLines(const std::string& mount_point);

// True when the host path names a character device (a serial line, a pseudo-terminal).
bool IsCharacterDevice(const std::string& host_path);

}  // namespace bront::check

#endif  // BRONT_CHECK_HOST_FACTS_H_
