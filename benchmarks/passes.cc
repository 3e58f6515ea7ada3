/*
 * Sets up what each long pass needs, calls it, and turns its outcome into true or false. Every
 * pass first points drive C: at the sample board, since the files are then opened by DOS path, and
 * gets a console that draws into memory. The two users file passes are judged by their SyncReport,
 * the file areas build by whether it ends early.
 */
#include "benchmarks/passes.h"

#include <cstdio>
#include <memory>
#include <string>

#include "builder/build_run.h"
#include "builder/file_areas.h"
#include "display/console.h"
#include "display/memory_renderer.h"
#include "display/output_engine.h"
#include "formats/qbbs_user.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/keyboard.h"
#include "services/record_io.h"
#include "tools/sample_board.h"
#include "users/sync.h"

namespace bront::bench {
namespace {

const std::string kTagDir = kSampleTagDir;
const std::string kHudsonDir = kSampleHudsonDir;

// Replaces the drives of the whole process. Run through MeasureInChild, the change ends with the
// child.
void UseBoard(const std::string& root) {
  DriveTable table;
  table.SetDrive('C', root);
  SetDrives(table);
}

// The screen kept in memory, so that showing progress costs next to nothing.
std::unique_ptr<Console> QuietConsole() {
  return std::make_unique<Console>(std::make_unique<MemoryRenderer>(), std::make_unique<ScriptedKeyboard>());
}

// Returns false so that it can close a chain of || conditions.
bool Fail(const std::string& what) {
  std::fprintf(stderr, "bront_bench: %s\n", what.c_str());
  return false;
}

bool OpenFile(DosFile& file, const std::string& name, uint8_t mode) {
  return file.Open(name, mode) || Fail("cannot open " + name);
}

bool ReadStatus(TagStatus& status) {
  DosFile file(TagStatus::kSize);
  return (OpenFile(file, kTagDir + "STATUS.DAT", file_mode::kReadOnlyDenyWrite) && ReadRecordAt(file, 0, status)) ||
         Fail("cannot read STATUS.DAT");
}

// Strict on purpose of the figures: a pass that found nothing to rebuild, or wrote another number
// of users, would give a time for less work than the table claims.
bool CheckReport(const std::string& pass, const SyncReport& report, int64_t users) {
  if (report.ok() && report.rebuilt && report.users_written == users) return true;
  return Fail(pass + " wrote " + std::to_string(report.users_written) + " of " + std::to_string(users) +
              " users, DOS error " + std::to_string(report.error) + " on " + report.error_file);
}

}  // namespace

bool RunFullRebuild(const std::string& root) {
  UseBoard(root);
  const std::unique_ptr<Console> console = QuietConsole();
  DosFile user_list(TagUser::kSize);
  DosFile users_bbs(QbbsUser::kSize);
  DosFile alias_bbs(AliasEntry::kSize);
  // alias_bbs is not opened here; it is handed to FullRebuild unopened, along with the path of its
  // file.
  if (!OpenFile(user_list, kTagDir + "USER.LST", file_mode::kReadOnlyDenyWrite) ||
      !OpenFile(users_bbs, kHudsonDir + std::string(kUsersFileName), file_mode::kReadWrite)) {
    return false;
  }
  const int64_t user_count = user_list.RecordCount();
  const SyncReport report = FullRebuild(user_list, user_count, users_bbs, alias_bbs,
                                        kHudsonDir + std::string(kAliasFileName), *console, 0);
  // Closing belongs to the timed work. Its result is looked at after the report, so a failure of
  // the rebuild is the one named first.
  const bool closed = alias_bbs.Close() && users_bbs.Close();
  // The rebuild is expected to write one user fewer than USER.LST has records.
  return CheckReport("FullRebuild", report, user_count - 1) && (closed || Fail("cannot close the users files"));
}

bool RunCompareAndRebuild(const std::string& root) {
  UseBoard(root);
  const std::unique_ptr<Console> console = QuietConsole();
  // A fixed time gives every run the same date to work with.
  const FixedClock clock(LocalDateTime{1994, 1, 8, 12, 0, 0});
  OutputEngine engine(*console, clock);
  TagStatus status;
  DosFile user_list(TagUser::kSize);
  if (!ReadStatus(status) || !OpenFile(user_list, kTagDir + "USER.LST", file_mode::kReadOnlyDenyWrite)) return false;
  TagUser sysop;
  const SyncReport report = CompareAndRebuild(user_list, status, sysop, kHudsonDir, engine, *console);
  return CheckReport("CompareAndRebuild", report, user_list.RecordCount() - 1);
}

bool RunFileAreas(const std::string& root) {
  UseBoard(root);
  const std::unique_ptr<Console> console = QuietConsole();
  const FixedClock clock(LocalDateTime{1994, 1, 8, 12, 0, 0});
  BuildRun run(*console, clock);
  run.status_dir = kTagDir;
  run.hudson_dir = kHudsonDir;
  run.start_dir = kSampleDoorDir;
  run.node_dir = kSampleDoorDir;
  if (!ReadStatus(run.status)) return false;
  // An early end of the build arrives as an exception. Whatever its code, even 0, it means the
  // pass did not finish, so it counts as a failure.
  try {
    BuildFileAreas(run);
  } catch (const ProgramExit& exit) {
    return Fail("the file areas build ended with code " + std::to_string(exit.code));
  }
  run.CloseAll();
  return true;
}

}  // namespace bront::bench
