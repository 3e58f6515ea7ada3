// The configuration builder's run: its directories, the TAG records read
// once, the files that stay open for the whole run, and the small operations
// every build shares (showing a coded text, printing a plain line, stopping
// the run with a DOS error).
#ifndef BRONT_BUILDER_BUILD_RUN_H_
#define BRONT_BUILDER_BUILD_RUN_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "display/output_engine.h"
#include "formats/encodings.h"
#include "formats/qbbs_file_area.h"
#include "formats/quick_cfg.h"
#include "formats/slk_table.h"
#include "formats/tag_boards.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/file_replace.h"

namespace bront {

class Console;

// The exit code when no drive of the drive table holds the current directory.
inline constexpr int kNoDriveExitCode = 205;
// The exit code when MBOARDS.DAT holds no record.
inline constexpr int kEmptyBoardFileExitCode = 3;
// The exit code when SilverXpress is installed beside the program.
inline constexpr int kSilverXpressExitCode = 200;

// The exit code when a build finds none of its areas while the file it
// would replace holds some (most likely a drive table not set).
inline constexpr int kNoAreasFoundExitCode = 206;

// The exit code when an update another node left part way (its journal
// beside STATUS.DAT) could not be taken back.
inline constexpr int kUpdateLeftExitCode = 212;

// The coded texts' colour-code byte.
inline constexpr char kColourCode = '\x03';
// Colour `digit` of the user's colours in a coded text: the byte 3, then the digit.
inline std::string Colour(char digit) { return std::string{kColourCode, digit}; }

// The PC attribute of "yellow on black".
inline constexpr uint8_t kYellowOnBlack = 14;

struct BuildRun {
  BuildRun(Console& run_console, const Clock& clock);

  Console& console;
  OutputEngine engine;

  std::string status_dir;  // upper case, ends in "\"
  std::string hudson_dir;  // upper case, ends in "\"
  std::string start_dir;   // the current directory as DOS gives it, ends in "\"
  std::string node_dir;    // start_dir without blanks, upper case, ends in "\"
  bool convert_files = true;
  bool share_present = false;
  uint8_t file_mode = file_mode::kReadWrite;  // for the TAG files read

  TagStatus status;
  TagUser sysop;
  SlkTable limits;
  // Addresses 0..10 of QUICKCFG.DAT, for the message areas' address numbers.
  std::array<NetAddress, kAkaCount> aka_table{};

  // Directories LocateTagFile gave (empty: the current directory).
  std::string mboards_dir;
  std::string modem_dir;
  std::string user_list_dir;
  std::string fboards_dir;

  DosFile status_file{TagStatus::kSize};
  DosFile mboards_file{TagMsgBoard::kSize};
  DosFile modem_file{TagModem::kSize};
  DosFile user_list{TagUser::kSize};
  DosFile fboards_file{TagFileBoard::kSize};
  // Every file the run replaces is written whole under a temporary name and
  // waits here; at the end all are pushed to the disk, then renamed over the
  // old files (PutNewFilesInPlace), so that a run that stops before leaves
  // every old file as it was.
  ReplacementBatch replacements;
  FileReplacement filecfg_file{QbbsFileArea::kSize, Durability::kSynced, &replacements};
  FileReplacement limits_file{1, Durability::kSynced, &replacements};

  // What the builds left out, for the summary at the end.
  int skipped_msg_boards = 0;    // another format, a path conflict, a number outside 1 to 200, past 199
  int missing_file_areas = 0;    // file boards whose list file was not found
  int left_out_list_entries = 0; // list entries whose name is a path

  // A coded text through PrintCoded with the sysop's record, the status record and port 0.
  void Show(std::string_view coded_text);
  // A plain line on the local screen.
  void Print(std::string_view line = {});
  // Reads record 1 of USER.LST into `sysop` (left as it was when the read fails).
  void ReadSysop();

  // Closes every file the run holds, ignoring errors; the replacements not yet
  // put in place are abandoned, which leaves the old files as they were.
  void CloseAll();
  // Puts every new file in place (ReplacementBatch::Commit); on failure one
  // printed line names the file, then Stop.
  void PutNewFilesInPlace();
  // Closes the files and ends the program with `code`.
  [[noreturn]] void Stop(int code);
  // For a file the run cannot do without: one printed line naming the file
  // and the DOS error, then Stop(error).
  [[noreturn]] void FailOnFile(std::string_view action, std::string_view path, int error);
};

// The DOS error of an operation that returned `ok`: 0 on success, otherwise
// the pending error (`fallback` when none is pending). The pending error is
// cleared either way, so a stale one never decides a later retry.
int OperationError(bool ok, int fallback);

// Opens `file` with OpenWithRetry (11 attempts); the last error, 0 on success.
int OpenTagFile(DosFile& file, std::string_view path, uint8_t mode);
// Creates `file` with OpenWithRetry (11 attempts); the last error, 0 on success.
int CreateWithRetry(DosFile& file, std::string_view path);
// Begins replacing the file at `path`, tried again (11 attempts in all) only
// while another node's lock holds the old file; any other fault is given at
// once. The last error, 0 on success.
int BeginReplacement(FileReplacement& replacement, std::string_view path);
// Commits a replacement (to run.replacements when it was made with them);
// the DOS error, 0 on success.
int CommitReplacement(FileReplacement& replacement);

// The line for standard error that counts what the builds left out; empty
// when nothing was.
std::string SkipSummary(int skipped_msg_boards, int missing_file_areas, int left_out_list_entries);

}  // namespace bront

#endif  // BRONT_BUILDER_BUILD_RUN_H_
