#include "builder/file_areas.h"

#include <algorithm>
#include <string_view>

#include "builder/build_run.h"
#include "builder/locate_tag_file.h"
#include "display/console.h"
#include "display/output_engine.h"
#include "formats/text_lines.h"
#include "formats/word_bytes.h"
#include "platform/dos_file.h"
#include "platform/io_error.h"
#include "services/record_io.h"
#include "services/record_runs.h"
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

// IsListFileName one byte at a time, for names with blanks or NULs.
bool IsListFileNameByteByByte(std::string_view name_field) {
  // Blanks and NULs are dropped from the name as it is written, so ". ." is "..".
  char previous = '\0';
  for (const char c : name_field) {
    if (c == ' ' || c == '\0') continue;
    if (c == '\\' || c == '/' || c == ':' || (c == '.' && previous == '.')) return false;
    previous = c;
  }
  return true;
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
  if (name_field.size() > 16) return IsListFileNameByteByByte(name_field);
  // The name in two words, padded with a letter, which is none of the bytes looked for.
  const TwoWords name = WordsOf(name_field.data(), name_field.size(), 'N');
  // A blank or NUL between two dots still makes them "..": those names go the long way.
  if (HasByteBelow(name.low, 33) || HasByteBelow(name.high, 33)) return IsListFileNameByteByByte(name_field);
  for (const char separator : {'\\', '/', ':'}) {
    if (HasByte(name.low, separator) || HasByte(name.high, separator)) return false;
  }
  // Each byte beside the next one: a zero where both are dots.
  const uint64_t dots = kEveryByte * static_cast<uint8_t>('.');
  const uint64_t low = name.low ^ dots;
  const uint64_t high = name.high ^ dots;
  const uint64_t after_padding = ~uint64_t{0} << 56;  // the byte after byte 15 is padding
  return !HasZeroByte(low | low >> 8 | high << 56) && !HasZeroByte(high | high >> 8 | after_padding);
}

int ConvertFileList(DosFile& list, DosFile& files_bbs, std::vector<std::string>* left_out) {
  const int64_t entries = list.RecordCount();
  TakeIoError();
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
  // The line of one entry; false when a full block could not be written.
  const auto convert = [&](const TagFileEntry& entry) {
    const std::string_view name_field = entry.View(TagFileEntry::FileName);
    if (!IsListFileName(name_field)) {
      if (left_out != nullptr) left_out->push_back(StripBlanks(name_field));
      return true;
    }
    line_end = WriteFilesBbsLine(line_end, name_field, entry.View(TagFileEntry::Description));
    line_end = std::copy(kLineEnd.begin(), kLineEnd.end(), line_end);
    if (collected().size() < kBlockSize) return true;
    if (!files_bbs.WriteBytes(collected())) return false;
    line_end = block_start;
    return true;
  };

  // Entries are read a run at a time; one that cannot be read is left out.
  RecordRunReader<TagFileEntry> reader(list, entries, 1);
  for (int64_t n = 1; n < entries; ++n) {
    TagFileEntry* entry = nullptr;
    if (reader.Read(n, &entry) != 0) continue;
    if (!convert(*entry)) return OperationError(false, dos_error::kWriteError);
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
