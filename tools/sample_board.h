// A complete, plausible TAG board written into a host folder that stands for
// drive C:, for newcomers, tests and benchmarks. The same options always give
// the same bytes.
//
// Layout (DOS paths):
//   C:\TAG\          STATUS.DAT, USER.LST, MODEM.DAT, MBOARDS.DAT, FBOARDS.DAT
//                    and the file lists marked "@" (PathD)
//   C:\TAG\FILES\    file lists marked "+" (PathA)
//   C:\TAG\TEXT\     PathB
//   C:\TAG\UTIL\     file lists marked "`" (PathC)
//   C:\TAG\MSGS\     the Hudson message base (MSGINFO.BBS and its companions)
//   C:\TAG\SQUISH\   the one message board kept in another format
//   C:\FILES\AREAnnnn\  the file areas; unmarked lists (AREAnnnn.DIR) stand here
//   C:\QBBS\         the door's directory, with SLK.DAT
#ifndef BRONT_TOOLS_SAMPLE_BOARD_H_
#define BRONT_TOOLS_SAMPLE_BOARD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "formats/slk_table.h"
#include "formats/tag_boards.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"

namespace bront {

inline constexpr const char* kSampleTagDir = "C:\\TAG\\";
inline constexpr const char* kSampleHudsonDir = "C:\\TAG\\MSGS\\";
inline constexpr const char* kSampleDoorDir = "C:\\QBBS\\";

// USER.LST numbers are signed words: past 32767 a record keeps only the low
// 16 bits of its number, so such large boards are for speed measurements.
inline constexpr int kSampleLargestRealUserNumber = 32767;
inline constexpr int kSampleMaxUsers = 1000000;
inline constexpr int kSampleMaxFileAreas = 9999;
inline constexpr int kSampleMaxFilesPerArea = 1000000;

struct SampleBoardOptions {
  int users = 50;           // USER.LST records 1 .. users (the sysop is 1), after the template record 0
  int file_areas = 6;       // FBOARDS.DAT records, each with its list
  int files_per_area = 20;  // entries of each list, after its header record
  uint64_t seed = 1;
};

// What WriteSampleBoard wrote.
struct SampleBoardSummary {
  int users = 0;  // without the template record
  int message_boards = 0;
  int file_areas = 0;
  int64_t file_entries = 0;
  // What was made, relative to the root and '/'-separated; folders end in '/'.
  std::vector<std::string> paths;
};

// Empty when the options can be written, else what is wrong with them.
std::string CheckSampleOptions(const SampleBoardOptions& options);

// Writes the whole board below `root`, the host folder of drive C: (made when
// missing). Files of the same names are replaced. False, with `error` naming
// the file, when something cannot be written.
bool WriteSampleBoard(const std::string& root, const SampleBoardOptions& options, SampleBoardSummary* summary,
                      std::string* error);

// The folders and files WriteSampleBoard makes for `options`, in the form and
// order of SampleBoardSummary::paths, without writing anything.
std::vector<std::string> SampleBoardPaths(const SampleBoardOptions& options);

// The records one by one, as WriteSampleBoard writes them.
TagStatus SampleStatus(const SampleBoardOptions& options);
// Record `number` of USER.LST: 0 is the template, 1 the sysop.
TagUser SampleUser(const SampleBoardOptions& options, int number);
std::vector<TagModem> SampleModems(const SampleBoardOptions& options);
std::vector<TagMsgBoard> SampleMessageBoards(const SampleBoardOptions& options);
TagFileBoard SampleFileBoard(const SampleBoardOptions& options, int area);
// The DOS path of the list of file board `area`, as the board's marks place it.
std::string SampleListPath(const SampleBoardOptions& options, int area);
// Entry `number` (from 1) of the list of file board `area`.
TagFileEntry SampleFileEntry(const SampleBoardOptions& options, int area, int number);
SlkTable SampleLimits();

}  // namespace bront

#endif  // BRONT_TOOLS_SAMPLE_BOARD_H_
