// The gate's files on the host: the requests it takes from the gate folder,
// the replies it leaves there, and the board folders it runs programs in.
#ifndef BRONT_GATE_GATE_FOLDER_H_
#define BRONT_GATE_GATE_FOLDER_H_

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_path.h"

namespace bront {

// The names in `folder` (none when it cannot be read).
std::vector<std::string> FolderNames(const std::string& folder);

struct TakenFile {
  std::string text;      // at most one byte more than the limit given
  std::time_t modified;  // when its writer closed it
};

// Reads the request `name` in `folder` and removes it. A link is removed
// unfollowed; a folder, device or pipe is left where it is. Nothing, with
// `error` set, for these and for a file that cannot be read or removed;
// `left` tells whether the name is still in the folder then.
std::optional<TakenFile> TakeFile(const std::string& folder, const std::string& name, size_t limit,
                                  std::string* error, bool* left);

// Removes `name` from `folder` when it is there.
void RemoveIfPresent(const std::string& folder, const std::string& name);

// Writes `text` as `name` in `folder`: as a temporary beside it, renamed into
// place when whole, so that a reader finds the whole reply or none.
bool WriteWhole(const std::string& folder, const std::string& name, const std::string& text, std::string* error);

// Opens the board folder that the full DOS path `dos_folder` names through
// `drives`: -1 with `error` set when it is relative, on no drive, missing, or
// (through a link) outside every drive's folder.
int OpenBoardFolder(const DriveTable& drives, const std::string& dos_folder, std::string* error);

}  // namespace bront

#endif  // BRONT_GATE_GATE_FOLDER_H_
