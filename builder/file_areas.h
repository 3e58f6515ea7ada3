// FILECFG.DAT and the FILES.BBS lists: one QuickBBS file area for each TAG
// file board whose list file exists, and that list turned into text.
#ifndef BRONT_BUILDER_FILE_AREAS_H_
#define BRONT_BUILDER_FILE_AREAS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/qbbs_file_area.h"
#include "formats/tag_boards.h"
#include "formats/tag_status.h"

namespace bront {

struct BuildRun;
class DosFile;

inline constexpr std::string_view kBlankFileAreaName = "Blank Area Name In TAG!";

// Where board `record`'s TAG list lives and where its FILES.BBS goes. A list
// name starting with '@', '+' or '`' puts both in PathD, PathA or PathC (the
// list under the rest of the name, the text list as "FB<record>.BBS");
// any other name puts both in the board's AreaPath.
struct FileAreaPaths {
  std::string list_file;
  std::string files_bbs;
};
FileAreaPaths FormFileAreaPaths(const TagFileBoard& board, int64_t record, const TagStatus& status);

// The area record (234 bytes from zeros) for a board whose list goes to `files_bbs_path`.
QbbsFileArea BuildFileArea(const TagFileBoard& board, std::string_view files_bbs_path);

// Blank records after the areas: 199 less the number of the last board
// written (-1 when none was), none when that is 0 or less.
int64_t BlankFileAreaCount(int64_t last_written);

// False when a list entry's file name (blanks and NULs aside) holds "\", "/",
// ":" or "..": a path, which a door trusting FILES.BBS would take out of the area.
bool IsListFileName(std::string_view name_field);

// Writes one FILES.BBS line for each entry of `list` from record 1 on, in one
// buffered pass; entries that cannot be read are left out, and so are entries
// whose name is a path (their names, without blanks, go to `left_out`). The
// DOS error of a failed write, 0 when every line was written.
int ConvertFileList(DosFile& list, DosFile& files_bbs, std::vector<std::string>* left_out = nullptr);

// The build. Without FBOARDS.DAT only a warning; with it, FILECFG.DAT and
// (unless NOFILES) the lists. FILECFG.DAT stays open until the run ends.
void BuildFileAreas(BuildRun& run);

}  // namespace bront

#endif  // BRONT_BUILDER_FILE_AREAS_H_
