#include "builder/file_areas.h"

#include <algorithm>
#include <string_view>

#include "builder/build_run.h"
#include "builder/locate_tag_file.h"
#include "display/console.h"
#include "display/output_engine.h"
#include "formats/text_lines.h"
#include "platform/dos_file.h"
#include "platform/io_error.h"
#include "services/record_io.h"
#include "services/text.h"
#include "users/convert.h"

namespace bront {
namespace {

constexpr int kMissingTone = 1400;
constexpr int kMissingListPauseMs = 250;
constexpr int kMissingBoardFilePauseMs = 2 * kMissingListPauseMs;
constexpr int kBeforeListingPauseMs = 100;
constexpr int64_t kLastBlankRecord = 199;

void WarnNoBoardFile(BuildRun& run) {
  run.console.ClearScreen();
  run.Print();
  run.Print();
  run.Print();
  run.ReadSysop();
  run.console.ToneStart(kMissingTone);
  run.Show(Colour('2') + "FBOARDS.DAT Could Not Be Found!\r\n");
  run.Show(Colour('8') + "Some Programs MAY Not Function Without this input.. Please Correct!\r\n");
  run.console.ScreenPause(kMissingBoardFilePauseMs);
  run.console.ToneStop();
}

void ReportMissingList(BuildRun& run, const std::string& list_file) {
  run.Print();
  run.Print();
  run.ReadSysop();
  run.console.ToneStart(kMissingTone);
  run.Show("    " + Colour('2') + list_file + " Could Not Be Found!\r\n");
  run.Show("    " + Colour('8') + "Although Defined Within TAG This File Area has Not Been Added!\r\n");
  run.Print();
  run.Print();
  run.console.ScreenPause(kMissingListPauseMs);
  run.console.ToneStop();
}

// A board's error: the line, the number after ":=", the number alone, then the end of the run.
[[noreturn]] void StopOnBoardFile(BuildRun& run, const std::string& line, std::string_view label, int error) {
  run.Print(line);
  run.Print(std::string(label) + Decimal(error));
  run.Print(Decimal(error));
  run.Stop(error);
}

void ConvertList(BuildRun& run, const TagFileBoard& board, const FileAreaPaths& paths) {
  DosFile list(TagFileEntry::kSize);
  int error = OpenTagFile(list, paths.list_file, run.file_mode);
  run.ReadSysop();
  if (error != 0) {
    run.Print("Problem Opening " + paths.list_file);
    run.Print("Error Number   := " + Decimal(error));
    run.Stop(error);
  }

  // Written whole under a temporary name, so that the door never finds half a list.
  FileReplacement files_bbs(1, Durability::kSynced, &run.replacements);
  error = BeginReplacement(files_bbs, paths.files_bbs);
  if (error != 0) run.FailOnFile("Creating", paths.files_bbs, error);
  run.Show(board.Get(TagFileBoard::Name));
  run.Show(Colour('1') + "   Creating " + paths.files_bbs + "\r\n");

  std::vector<std::string> left_out;
  error = ConvertFileList(list, files_bbs.file(), &left_out);
  if (error == 0) error = CommitReplacement(files_bbs);
  if (error != 0) run.FailOnFile("Writing", paths.files_bbs, error);
  list.Close();
  TakeIoError();
  for (const std::string& name : left_out) {
    run.Show("    " + Colour('3') + "Skipping " + name + Colour('3') + " Is a Path, Not a File Name!\r\n");
  }
  run.left_out_list_entries += static_cast<int>(left_out.size());
}

}  // namespace

FileAreaPaths FormFileAreaPaths(const TagFileBoard& board, int64_t record, const TagStatus& status) {
  const std::string list_name = board.Get(TagFileBoard::ListName);
  const char mark = list_name.empty() ? '\0' : list_name[0];
  std::string tag_dir;
  switch (mark) {
    case '@': tag_dir = status.Get(TagStatus::PathD); break;
    case '+': tag_dir = status.Get(TagStatus::PathA); break;
    case '`': tag_dir = status.Get(TagStatus::PathC); break;
    default: {
      const std::string area_path = board.Get(TagFileBoard::AreaPath);
      return {area_path + list_name + ".DIR", area_path + "FILES.BBS"};
    }
  }
  return {tag_dir + list_name.substr(1) + ".DIR", tag_dir + "FB" + Decimal(record) + ".BBS"};
}

QbbsFileArea BuildFileArea(const TagFileBoard& board, std::string_view files_bbs_path) {
  std::string name = board.Get(TagFileBoard::Name);
  if (name.empty() || VisibleLength(name) < 1) name = std::string(kBlankFileAreaName);
  QbbsFileArea area;
  // The string fields hold 66 characters; longer texts are cut there.
  area.Set(QbbsFileArea::Name, StripColourCodes(name));
  area.Set(QbbsFileArea::AreaPath, board.Get(TagFileBoard::AreaPath));
  area.Set(QbbsFileArea::ListPath, files_bbs_path);
  area.Set(QbbsFileArea::Byte201, (board.Get(TagFileBoard::AreaOptions) & 1) != 0 ? 0 : 1);
  const uint8_t flag = board.Get(TagFileBoard::AreaFlags) & 1;
  area.Set(QbbsFileArea::Byte202, flag);
  area.Set(QbbsFileArea::Byte203, flag);
  const QbbsAccess access = AccessFromLetter(board.Get(TagFileBoard::Level), board.Get(TagFileBoard::Letter));
  area.Set(QbbsFileArea::FirstSecurity, access);
  area.Set(QbbsFileArea::SecondSecurity, access);
  area.Set(QbbsFileArea::ThirdSecurity, access);
  return area;
}

int64_t BlankFileAreaCount(int64_t last_written) {
  const int64_t count = kLastBlankRecord - last_written;
  return count > 0 ? count : 0;
}

bool IsListFileName(std::string_view name_field) {
  // Blanks and NULs are dropped from the name as it is written, so ". ." is "..".
  char previous = '\0';
  for (const char c : name_field) {
    if (c == ' ' || c == '\0') continue;
    if (c == '\\' || c == '/' || c == ':' || (c == '.' && previous == '.')) return false;
    previous = c;
  }
  return true;
}

int ConvertFileList(DosFile& list, DosFile& files_bbs, std::vector<std::string>* left_out) {
  const int64_t entries = list.RecordCount();
  TakeIoError();
  if (!list.Seek(1)) {
    TakeIoError();
    return 0;
  }
  // Lines are collected in a block and written a block at a time; a failure
  // shows at the block's write instead of at its line's, which is the same to
  // a FILES.BBS made whole before it replaces the old one.
  constexpr size_t kBlockSize = 64 * 1024;
  constexpr size_t kLineRoom =
      FilesBbsLineRoom(TagFileEntry::FileName.capacity, TagFileEntry::Description.capacity) + kLineEnd.size();
  std::string block(kBlockSize + kLineRoom, '\0');
  char* const block_start = block.data();
  char* line_end = block_start;
  const auto collected = [&] { return std::string_view(block_start, static_cast<size_t>(line_end - block_start)); };
  // One record for the whole pass: each read fills it whole, and a failed one is not used.
  TagFileEntry entry;
  for (int64_t n = 1; n < entries; ++n) {
    if (!list.Read(entry.bytes.data())) {
      // An unreadable entry is left out; the next one is read at its own place.
      TakeIoError();
      list.Seek(n + 1);
      continue;
    }
    const std::string_view name_field = entry.View(TagFileEntry::FileName);
    if (!IsListFileName(name_field)) {
      if (left_out != nullptr) left_out->push_back(StripBlanks(name_field));
      continue;
    }
    line_end = WriteFilesBbsLine(line_end, name_field, entry.View(TagFileEntry::Description));
    line_end = std::copy(kLineEnd.begin(), kLineEnd.end(), line_end);
    if (collected().size() < kBlockSize) continue;
    if (!files_bbs.WriteBytes(collected())) return OperationError(false, dos_error::kWriteError);
    line_end = block_start;
  }
  const bool written = collected().empty() || files_bbs.WriteBytes(collected());
  return OperationError(written && files_bbs.Flush(), dos_error::kWriteError);
}

void BuildFileAreas(BuildRun& run) {
  run.ReadSysop();
  run.fboards_dir = LocateTagFile(run.status, "FBOARDS.DAT", run.status_dir);
  const std::string fboards_path = run.fboards_dir + "FBOARDS.DAT";
  if (!FileExists(fboards_path)) {
    WarnNoBoardFile(run);
    return;
  }

  // FBOARDS.DAT is opened before FILECFG.DAT is emptied, so that a board file
  // another node holds too long leaves the last FILECFG.DAT in place.
  int error = OpenTagFile(run.fboards_file, fboards_path, run.file_mode);
  if (error != 0) StopOnBoardFile(run, "Problem Assigning " + fboards_path, "Error Number   := ", error);
  const std::string filecfg_path = run.node_dir + "FILECFG.DAT";
  error = BeginReplacement(run.filecfg_file, filecfg_path);
  if (error != 0) run.FailOnFile("Creating", filecfg_path, error);

  run.Print();
  run.console.ScreenPause(kBeforeListingPauseMs);
  run.console.ClearScreen();
  if (run.convert_files) {
    run.Show(Colour('3') + "Building FILECFG.DAT and " + Colour('5') + "FILES.BBS" + Colour('3') +
             " System .......\r\n");
  } else {
    run.Show(Colour('3') + "Building FILECFG.DAT " + Colour('5') + "FILES.BBS Skipped At " + Colour('3') + " " +
             run.status.Get(TagStatus::SysopName) + "'" + "s Request " + "\r\n");
  }

  const int64_t boards = run.fboards_file.RecordCount();
  TakeIoError();
  int64_t last_written = -1;
  for (int64_t i = 0; i < boards; ++i) {
    TagFileBoard board;
    error = OperationError(ReadRecordAt(run.fboards_file, i, board), dos_error::kReadError);
    if (error != 0) StopOnBoardFile(run, "Problem With Reading " + fboards_path, "Error Number := ", error);

    const FileAreaPaths paths = FormFileAreaPaths(board, i, run.status);
    if (!FileExists(paths.list_file)) {
      ReportMissingList(run, paths.list_file);
      ++run.missing_file_areas;
      continue;
    }
    if (run.convert_files) ConvertList(run, board, paths);

    const QbbsFileArea area = BuildFileArea(board, paths.files_bbs);
    error = OperationError(run.filecfg_file.file().Write(area.bytes.data()), dos_error::kWriteError);
    if (error != 0) run.FailOnFile("Writing", filecfg_path, error);
    last_written = i;
  }

  const QbbsFileArea blank;
  for (int64_t n = BlankFileAreaCount(last_written); n > 0; --n) {
    error = OperationError(run.filecfg_file.file().Write(blank.bytes.data()), dos_error::kWriteError);
    if (error != 0) run.FailOnFile("Writing", filecfg_path, error);
  }
  // Whole now: it takes the old file's place with the others at the end of the run.
  error = CommitReplacement(run.filecfg_file);
  if (error != 0) run.FailOnFile("Writing", filecfg_path, error);
}

}  // namespace bront
