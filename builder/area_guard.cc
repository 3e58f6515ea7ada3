/*
 * Stops a run whose new area files would come out empty although the old ones hold areas. For
 * messages and then for files, the named records of the old file are counted first; where there
 * are some, the source boards are counted, by the verdict of DecideMsgBoard or by whether a
 * board's list exists. A zero there leads to the message and the stop. The counting treats a file
 * that cannot be read as one that holds nothing.
 */
#include "builder/area_guard.h"

#include <cstdio>
#include <string>
#include <vector>

#include "builder/build_run.h"
#include "builder/file_areas.h"
#include "builder/locate_tag_file.h"
#include "builder/message_areas.h"
#include "platform/dos_file.h"
#include "services/record_io.h"
#include "services/text.h"

namespace bront {
namespace {

int64_t WrittenMessageBoards(BuildRun& run) {
  int64_t written = 0;
  TagMsgBoard board;
  const int64_t boards = run.mboards_file.RecordCount();
  for (int64_t i = 0; i < boards && ReadRecordAt(run.mboards_file, i, board); ++i) {
    if (DecideMsgBoard(board, run.hudson_dir) == MsgBoardAction::kWrite) ++written;
  }
  TakeIoError();
  return written;
}

// A missing FBOARDS.DAT, or one that does not open, gives 0, the same as a file whose lists are
// all absent.
int64_t FoundFileBoards(BuildRun& run) {
  DosFile fboards(TagFileBoard::kSize);
  const std::string path = LocateTagFile(run.status, "FBOARDS.DAT", run.status_dir) + "FBOARDS.DAT";
  int64_t found = 0;
  if (FileExists(path) && fboards.Open(path, run.file_mode)) {
    TagFileBoard board;
    const int64_t boards = fboards.RecordCount();
    for (int64_t i = 0; i < boards && ReadRecordAt(fboards, i, board); ++i) {
      if (FileExists(FormFileAreaPaths(board, i, run.status).list_file)) ++found;
    }
  }
  TakeIoError();
  return found;
}

void Refuse(BuildRun& run, const std::string& kind, const std::string& path, int64_t old_areas) {
  run.Print();
  run.Print("None Of The " + kind + " Areas Was Found!.. " + path + " Is Kept As It Was (" + Decimal(old_areas) +
            " Areas), And So Is Every Other File");
  run.Print("Check The Drive Table: BRONT_DRIVE_C Must Be The Host Folder The Board Sees As C:");
  std::fprintf(stderr,
               "brontcfg: none of the %s areas was found; %s and the other files are kept as they were: "
               "check the drive table (BRONT_DRIVE_C, the host folder the board sees as C:)\n",
               kind == "File" ? "file" : "message", path.c_str());
  run.Stop(kNoAreasFoundExitCode);
}

}  // namespace

int64_t NamedAreasIn(std::string_view path, size_t record_size, uint8_t mode) {
  DosFile file(record_size);
  int64_t named = 0;
  if (FileExists(path) && file.Open(path, mode)) {
    // Both area records start with their name, a counted string.
    std::vector<uint8_t> record(record_size);
    while (file.Read(record.data())) {
      // The first byte is the length of the name, so a zeroed filler record is not taken for an
      // area.
      if (record[0] != 0) ++named;
    }
  }
  TakeIoError();
  return named;
}

void RefuseToLoseAllAreas(BuildRun& run) {
  const std::string msgcfg = run.node_dir + "MSGCFG.DAT";
  const int64_t old_message_areas = NamedAreasIn(msgcfg, QbbsMsgArea::kSize, run.file_mode);
  // The old count goes first: without old areas there is nothing to lose, so a first run on a new
  // board passes and its boards are not scanned. One board to write is enough to pass, however
  // many areas the old file holds.
  if (old_message_areas > 0 && WrittenMessageBoards(run) == 0) Refuse(run, "Message", msgcfg, old_message_areas);
  const std::string filecfg = run.node_dir + "FILECFG.DAT";
  const int64_t old_file_areas = NamedAreasIn(filecfg, QbbsFileArea::kSize, run.file_mode);
  if (old_file_areas > 0 && FoundFileBoards(run) == 0) Refuse(run, "File", filecfg, old_file_areas);
}

}  // namespace bront
