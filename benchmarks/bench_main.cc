// bront_bench: times the long passes (the users file rebuilds and the file
// list conversion) on large sample boards against plain I/O of the same
// bytes, and prints a table. Every figure is the median of several runs, each
// run in a process of its own so that its peak memory is its own.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchmarks/measure.h"
#include "benchmarks/passes.h"
#include "benchmarks/plain_io.h"
#include "builder/file_areas.h"
#include "formats/qbbs_user.h"
#include "formats/tag_boards.h"
#include "formats/tag_user.h"
#include "platform/dos_path.h"
#include "tools/sample_board.h"
#include "users/sync.h"

namespace bront::bench {
namespace {

namespace fs = std::filesystem;

// Record sizes as byte counts.
constexpr int64_t kTagUserBytes = TagUser::kSize;
// These three sizes are int64_t so that the products with user and entry counts further down are
// worked out in 64 bits.
constexpr int64_t kQbbsUserBytes = QbbsUser::kSize;
constexpr int64_t kAliasBytes = AliasEntry::kSize;
constexpr int64_t kFileEntryBytes = TagFileEntry::kSize;

constexpr const char kHelp[] =
    "Usage: bront_bench [options] FOLDER\n"
    "\n"
    "Writes sample boards into FOLDER (a scratch folder; the boards are removed\n"
    "again) and times, against plain read()/write() of the same bytes:\n"
    "  FullRebuild (brontel) and CompareAndRebuild (brontcfg) of the users files,\n"
    "  at a tenth of --users and at --users;\n"
    "  brontcfg's file areas (FILECFG.DAT and the FILES.BBS lists), in process\n"
    "  and as a whole brontcfg run, at a tenth of --files-per-area and at it.\n"
    "Times are medians; peak memory is the largest ru_maxrss of the runs.\n"
    "\n"
    "Options:\n"
    "  --users N           users in USER.LST (default 100000)\n"
    "  --file-areas N      file boards (default 10)\n"
    "  --files-per-area N  entries in each file list (default 100000)\n"
    "  --runs N            runs of each pass (default 3)\n"
    "  --brontcfg PATH     the brontcfg to run (default: beside bront_bench)\n"
    "  --help\n"
    "\n"
    "Exit codes: 0 done, 1 wrong command line, 2 a board or pass failed.\n";

// What the command line asked for. The numbers here are the defaults and are repeated in the text
// of kHelp, so a change belongs in both places. `folder` is the one argument without a dashes
// prefix. Both paths must be absolute before a pass runs, because brontcfg is started from another
// working folder.
struct Options {
  int users = 100000;
  int file_areas = 10;
  int files_per_area = 100000;
  int runs = 3;
  std::string brontcfg;
  std::string folder;
};

// One line of a table. The rows are filled by position, so the order of these fields matters to
// the benches below.
struct Row {
  std::string pass;
  int64_t records = 0;
  int64_t bytes = 0;  // read and written
  Figures figures;
  double plain_seconds = 0;  // the yardstick's time; 0 on the yardstick's own row
};

// Takes the text only when all of it is a number in lowest .. highest; `value` keeps its default
// otherwise. For "12x" `end` stops at the x, for an empty text it stays at the start, and both are
// refused. A number too large for long comes back as the largest long and fails the range test.
bool ParseCount(const char* text, int lowest, int highest, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < lowest || parsed > highest) return false;
  value = static_cast<int>(parsed);
  return true;
}

// Empty when the command line is good, else what is wrong with it.
std::string ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that is the last word has no value, so it matches none of the named branches and
    // ends in the one that reports it as incomplete.
    const bool has_value = i + 1 < argc;
    if (arg == "--users" && has_value) {
      // At least 20, since a tenth is benched as well: 20 / 10 leaves 2 users, and the USERS.BBS
      // that is one user short then still holds one record.
      if (!ParseCount(argv[++i], 20, kSampleMaxUsers, options.users)) return "--users wants 20 .. 1000000";
    } else if (arg == "--file-areas" && has_value) {
      if (!ParseCount(argv[++i], 1, kSampleMaxFileAreas, options.file_areas)) return "--file-areas wants 1 .. 9999";
    } else if (arg == "--files-per-area" && has_value) {
      // At least 10, so that the smaller board still has 10 / 10 = 1 entry in each list.
      if (!ParseCount(argv[++i], 10, kSampleMaxFilesPerArea, options.files_per_area)) {
        return "--files-per-area wants 10 .. 1000000";
      }
    } else if (arg == "--runs" && has_value) {
      if (!ParseCount(argv[++i], 1, 99, options.runs)) return "--runs wants 1 .. 99";
    } else if (arg == "--brontcfg" && has_value) {
      // Made absolute: the program is started from the board's node folder.
      options.brontcfg = fs::absolute(argv[++i]).string();
    } else if (arg.starts_with("--") || !options.folder.empty()) {
      // Also reached by a second folder, since only one is taken.
      return "unknown or incomplete option " + arg;
    } else {
      options.folder = arg;
    }
  }
  if (options.folder.empty()) return "no FOLDER given";
  // The link names the running executable, and brontcfg is looked for in the same folder. If the
  // link cannot be read the path is empty and the bare name "brontcfg" remains, which is then
  // sought in the folder the run starts in.
  if (options.brontcfg.empty()) {
    std::error_code error;
    options.brontcfg = (fs::read_symlink("/proc/self/exe", error).parent_path() / "brontcfg").string();
  }
  return {};
}

// Finds the host file behind a DOS path of the sample board. The table is local, so the drives the
// passes set for themselves are not touched. A path that cannot be mapped becomes a name under
// `root`, which spares the callers an error case.
std::string HostPath(const std::string& root, const std::string& dos_path) {
  DriveTable table;
  table.SetDrive('C', root);
  return table.DosToHost(dos_path).value_or(root + "/missing");
}

bool WriteBoard(const std::string& root, const SampleBoardOptions& options) {
  std::printf("  (writing a sample board of %d users, %d file lists of %d entries)\n", options.users,
              options.file_areas, options.files_per_area);
  // A single run in a child, so that the memory used to make the board is gone before the passes
  // are forked from this process. Only success or failure comes back; the summary stays behind and
  // the child prints the error itself.
  const Figures written = MeasureInChild(1, [] {}, [&] {
    SampleBoardSummary summary;
    std::string error;
    if (WriteSampleBoard(root, options, &summary, &error)) return true;
    std::fprintf(stderr, "bront_bench: cannot write the sample board: %s\n", error.c_str());
    return false;
  });
  return written.ok;
}

// Sets the length of a file, making it first if needed, because resize_file works only on one that
// exists. Growing adds zero bytes and shrinking cuts records off the end.
void SetFileSize(const std::string& path, int64_t bytes) {
  if (!fs::exists(path)) std::ofstream{path, std::ios::binary};
  fs::resize_file(path, static_cast<uintmax_t>(bytes));
}

void PrintTable(const std::string& title, const std::vector<Row>& rows) {
  std::printf("\n%s\n", title.c_str());
  std::printf("  %-40s %9s %9s %12s %9s %8s %10s\n", "pass", "records", "median s", "records/s", "MB/s", "x plain",
              "peak KiB");
  for (const Row& row : rows) {
    // A failed row has no usable time, so it shows only its name and record count and skips the
    // divisions below.
    if (!row.figures.ok) {
      std::printf("  %-40s %9lld  FAILED\n", row.pass.c_str(), static_cast<long long>(row.records));
      continue;
    }
    // A time of 0 would make the rates divide by zero, so the smallest one used is a nanosecond.
    const double seconds = row.figures.seconds > 0 ? row.figures.seconds : 1e-9;
    std::string ratio = "-";
    // The dash stays for a yardstick's own row, and also when the yardstick failed, as its time is
    // then 0. Otherwise 3.0 s against a plain 1.5 s prints as 2.00.
    if (row.plain_seconds > 0) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", seconds / row.plain_seconds);
      ratio = text;
    }
    // MB here means 1,000,000 bytes, while the peak is in KiB.
    std::printf("  %-40s %9lld %9.3f %12.0f %9.1f %8s %10ld\n", row.pass.c_str(),
                static_cast<long long>(row.records), seconds, static_cast<double>(row.records) / seconds,
                static_cast<double>(row.bytes) / seconds / 1e6, ratio.c_str(), row.figures.peak_kib);
  }
}

bool AllOk(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    if (!row.figures.ok) return false;
  }
  return true;
}

// FullRebuild and CompareAndRebuild over a USER.LST of `users` users.
bool BenchUsersFiles(const Options& options, int users) {
  const std::string root = options.folder + "/users-" + std::to_string(users);
  SampleBoardOptions board;
  board.users = users;
  // One list of one entry keeps the board quick to write; the rows below count users only.
  board.file_areas = 1;
  board.files_per_area = 1;
  if (!WriteBoard(root, board)) return false;

  const std::string hudson = std::string(kSampleHudsonDir);
  const std::string user_list = HostPath(root, std::string(kSampleTagDir) + "USER.LST");
  const std::string users_bbs = HostPath(root, hudson + std::string(kUsersFileName));
  const int64_t users_bytes = int64_t{users} * kQbbsUserBytes;
  // The length of a USERS.BBS that lacks its last user: for 1000 users, 999 records.
  const int64_t short_users_bytes = users_bytes - kQbbsUserBytes;
  // brontel meets a USERS.BBS of all the users; brontcfg rebuilds when one is missing.
  SetFileSize(users_bbs, users_bytes);

  const std::vector<PlainTransfer> full_reads = {{user_list, int64_t{users} * kTagUserBytes}};
  // The compare pass also meets the existing USERS.BBS, so its yardstick reads that file too, at
  // the short length.
  std::vector<PlainTransfer> compare_reads = full_reads;
  compare_reads.push_back({users_bbs, short_users_bytes});
  // The yardstick writes to files of its own, leaving the board's USERS.BBS and ALIAS.BBS alone
  // for the real passes. The flag copies how each is written: the users file in place, the alias
  // file emptied first. The alias file is counted with one record more than there are users.
  const std::vector<PlainTransfer> writes = {
      {HostPath(root, hudson + "PLAINUSR.BBS"), users_bytes, false},
      {HostPath(root, hudson + "PLAINALI.BBS"), int64_t{users + 1} * kAliasBytes, true}};
  const int64_t full_bytes = TotalBytes(full_reads) + TotalBytes(writes);
  const int64_t compare_bytes = TotalBytes(compare_reads) + TotalBytes(writes);
  const auto nothing = [] {};
  // Needed before every run, not just the first: a rebuild leaves the file complete, and the next
  // run would find nothing to rebuild and be reported as failed.
  const auto one_user_short = [&] { SetFileSize(users_bbs, short_users_bytes); };

  std::vector<Row> rows(4);
  // Each yardstick is measured before the pass it is compared with, because that pass's row copies
  // its time. The two FullRebuild rows come first, while USERS.BBS still has its full length.
  rows[0] = {"plain I/O, FullRebuild's bytes", users, full_bytes,
             MeasureInChild(options.runs, nothing, [&] { return PlainCopy(full_reads, writes); })};
  rows[1] = {"FullRebuild (brontel)", users, full_bytes,
             MeasureInChild(options.runs, nothing, [&] { return RunFullRebuild(root); }), rows[0].figures.seconds};
  rows[2] = {"plain I/O, CompareAndRebuild's bytes", users, compare_bytes,
             MeasureInChild(options.runs, one_user_short, [&] { return PlainCopy(compare_reads, writes); })};
  rows[3] = {"CompareAndRebuild (brontcfg)", users, compare_bytes,
             MeasureInChild(options.runs, one_user_short, [&] { return RunCompareAndRebuild(root); }),
             rows[2].figures.seconds};
  PrintTable("Users file rebuilds, USER.LST of " + std::to_string(users) + " users", rows);
  std::error_code ignored;
  // A folder that cannot be removed does not spoil the figures, so the error is dropped.
  fs::remove_all(root, ignored);
  return AllOk(rows);
}

// brontcfg's file areas over `file_areas` lists of `entries` entries.
bool BenchFileLists(const Options& options, int entries) {
  const std::string root = options.folder + "/files-" + std::to_string(entries);
  SampleBoardOptions board;
  board.users = 10;
  board.file_areas = options.file_areas;
  board.files_per_area = entries;
  if (!WriteBoard(root, board)) return false;
  // Widened before multiplying: 9999 lists of 1,000,000 entries make 9,999,000,000 records, more
  // than an int holds.
  const int64_t records = int64_t{options.file_areas} * entries;
  const auto nothing = [] {};

  std::vector<Row> rows(3);
  // Measured first although printed second, since this pass makes the FILES.BBS files whose sizes
  // the yardstick needs. Its byte count is 0 until those are known.
  rows[1] = {"file areas in process (BuildFileAreas)", records, 0,
             MeasureInChild(options.runs, nothing, [&] { return RunFileAreas(root); })};

  // The yardstick reads the lists and writes as many bytes as the lists became.
  const TagStatus status = SampleStatus(board);
  std::vector<PlainTransfer> reads;
  std::vector<PlainTransfer> writes;
  for (int area = 0; area < options.file_areas; ++area) {
    const FileAreaPaths paths = FormFileAreaPaths(SampleFileBoard(board, area), area, status);
    const std::string files_bbs = HostPath(root, paths.files_bbs);
    std::error_code error;
    // With an error code a missing file does not throw; the size returned is then meaningless, so
    // `error` decides whether it is used or counted as 0.
    const uintmax_t size = fs::file_size(files_bbs, error);
    reads.push_back({HostPath(root, paths.list_file), int64_t{entries} * kFileEntryBytes});
    // Written beside the real list under another name, so the built FILES.BBS stays as it is.
    writes.push_back({files_bbs + ".plain", error ? 0 : static_cast<int64_t>(size), true});
  }
  const int64_t bytes = TotalBytes(reads) + TotalBytes(writes);
  rows[1].bytes = bytes;

  // Runs in the door folder, the same one RunFileAreas uses as start and node folder, and learns
  // through its environment which host folder is drive C:.
  ProgramCall brontcfg{options.brontcfg, {kSampleTagDir, kSampleHudsonDir}, HostPath(root, kSampleDoorDir),
                       {"BRONT_DRIVE_C=" + root}};
  rows[2] = {"whole brontcfg run", records, bytes, MeasureProgram(options.runs, nothing, brontcfg)};
  rows[0] = {"plain I/O, the lists' bytes", records, bytes,
             MeasureInChild(options.runs, nothing, [&] { return PlainCopy(reads, writes); })};
  // Filled in afterwards because the yardstick was the last to be measured; both passes share it.
  rows[1].plain_seconds = rows[2].plain_seconds = rows[0].figures.seconds;
  // A build that wrote nothing would be compared with a yardstick that only reads, so its row is
  // turned into a failure even though the pass itself returned true.
  if (TotalBytes(writes) == 0) {
    std::fprintf(stderr, "bront_bench: the file areas build wrote no FILES.BBS text\n");
    rows[1].figures.ok = false;
  }
  PrintTable("File lists, " + std::to_string(options.file_areas) + " lists of " + std::to_string(entries) +
                 " entries (" + std::to_string(records) + " in all)",
             rows);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return AllOk(rows);
}

int Main(int argc, char** argv) {
  // Help is given only when it is the sole argument; together with others it is refused as an
  // unknown option.
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  Options options;
  const std::string problem = ParseOptions(argc, argv, options);
  if (!problem.empty()) {
    std::fprintf(stderr, "bront_bench: %s (see --help)\n", problem.c_str());
    return 1;
  }
  std::error_code error;
  fs::create_directories(options.folder, error);
  if (error) {
    std::fprintf(stderr, "bront_bench: cannot make %s\n", options.folder.c_str());
    return 2;
  }
  // Made absolute once the folder exists, which canonical requires. The path goes into
  // BRONT_DRIVE_C and must still hold when brontcfg runs from another folder.
  options.folder = fs::canonical(options.folder).string();

  std::printf("bront_bench: median of %d runs; MB/s counts bytes read and written; x plain = time / plain I/O time\n",
              options.runs);
  bool ok = true;
  // The bench stands before `&& ok` so that it runs even after an earlier failure. By default this
  // makes boards of 10000 and then 100000 users.
  for (int users : {options.users / 10, options.users}) ok = BenchUsersFiles(options, users) && ok;
  for (int entries : {options.files_per_area / 10, options.files_per_area}) {
    ok = BenchFileLists(options, entries) && ok;
  }
  return ok ? 0 : 2;
}

}  // namespace
}  // namespace bront::bench

int main(int argc, char** argv) { return bront::bench::Main(argc, argv); }
