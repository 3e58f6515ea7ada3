#include "builder/config_builder.h"

#include <cstdio>
#include <optional>

#include "builder/area_guard.h"
#include "builder/build_run.h"
#include "builder/file_areas.h"
#include "builder/limits_file.h"
#include "builder/locate_tag_file.h"
#include "builder/message_areas.h"
#include "builder/node_config.h"
#include "builder/path_questions.h"
#include "builder/users_step.h"
#include "display/console.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/io_error.h"
#include "postdoor/post_door.h"
#include "services/record_io.h"
#include "services/tag_search.h"
#include "services/text.h"
#include "users/sync.h"

namespace bront {
namespace {

constexpr int kSilverXpressTone = 2000;

void ReportEnvironment(BuildRun& run) {
  // Direct screen writing does not exist on the host; only the reports remain.
  if (IsDesqviewPresent()) run.Print("DesqView Detected....");
  if (IsWindowsEnhanced()) run.Print("Windows Detected ....");
  if (IsOs2Present()) run.Print("OS/2 Detected.....");
  run.share_present = IsSharePresent();
  if (run.share_present) run.Print("Share Detected, File Sharing Mode Established..");
  run.file_mode = run.share_present ? file_mode::kReadOnlyDenyWrite : file_mode::kReadWrite;
}

void TakeParameters(BuildRun& run, const std::vector<std::string>& args) {
  if (args.size() > 0) run.status_dir = DosFormOfArgument(args[0]);
  if (args.size() > 1) run.hudson_dir = DosFormOfArgument(args[1]);
  if (args.size() > 2) run.convert_files = UpperCaseText(args[2]).find("NOFILES") == std::string::npos;
}

// False when no drive of the drive table holds the current directory.
bool TakeStartDirectory(BuildRun& run) {
  const std::optional<std::string> current = Drives().CurrentDosDirectory();
  if (!current) return false;
  run.start_dir = WithBackslash(*current);
  run.node_dir = WithBackslash(UpperCaseText(StripBlanks(run.start_dir)));
  return true;
}

void OpenStatus(BuildRun& run) {
  const std::string path = run.status_dir + "STATUS.DAT";
  const int error = OpenWithRetry(kRetryAttempts, [&] {
    const bool opened = run.status_file.Open(path, run.file_mode);
    return OperationError(opened && ReadRecordAt(run.status_file, 0, run.status), dos_error::kReadError);
  });
  // A record that cannot be read is not reported: the builds go on with what the record holds.
  if (error != 0 && !run.status_file.IsOpen()) run.FailOnFile("Opening", path, error);
  // The record is all the run needs: the nodes may update the day totals meanwhile.
  if (run.status_file.IsOpen()) run.status_file.Close();
}

void RefuseBesideSilverXpress(BuildRun& run) {
  if (!SilverXpressPresent("") && !SilverXpressPresent("..\\")) return;
  run.console.ClearScreen();
  run.console.ToneStart(kSilverXpressTone);
  run.Print();
  run.Print("SilverXpress Error!");
  run.Print();
  run.Print("Please DO NOT use this utility with SilverXpress!");
  run.Print("It is the only thing that I ask...");
  run.Print();
  run.Print("Tobrenn");
  run.console.ToneStop();
  run.Stop(kSilverXpressExitCode);
}

// MBOARDS.DAT, MODEM.DAT and USER.LST, opened together: each attempt opens
// all three. USER.LST is read from a copy taken at the open, so that the
// nodes can update their callers while the users files are built.
void OpenTagFiles(BuildRun& run) {
  run.mboards_dir = LocateTagFile(run.status, "MBOARDS.DAT", run.status_dir);
  run.modem_dir = LocateTagFile(run.status, "MODEM.DAT", run.status_dir);
  run.user_list_dir = LocateTagFile(run.status, "USER.LST", run.status_dir);
  struct Target {
    DosFile* file;
    std::string path;
  };
  const Target targets[] = {{&run.mboards_file, run.mboards_dir + "MBOARDS.DAT"},
                            {&run.modem_file, run.modem_dir + "MODEM.DAT"},
                            {&run.user_list, run.user_list_dir + "USER.LST"}};
  std::string failed_path;
  const int error = OpenWithRetry(kRetryAttempts, [&] {
    int first_error = 0;
    for (const Target& target : targets) {
      const bool opened = target.file == &run.user_list ? target.file->OpenCopy(target.path, run.file_mode)
                                                        : target.file->Open(target.path, run.file_mode);
      const int e = OperationError(opened, dos_error::kFileNotFound);
      if (e != 0 && first_error == 0) {
        first_error = e;
        failed_path = target.path;
      }
    }
    return first_error;
  });
  if (error != 0) run.FailOnFile("Opening", failed_path, error);
}

void ReportUnreadableUsers(BuildRun& run, const SyncReport& report) {
  const std::string warning = UnreadableUsersWarning(report, run.user_list_dir + "USER.LST");
  if (!warning.empty()) run.Print(warning);
}

// A users file that could not be opened, written or closed makes the run fail
// before any new file takes its old file's place, rather than end as if the
// files were current.
void StopOnFailedSync(BuildRun& run, const SyncReport& report) {
  if (!report.ok()) run.FailOnFile("Writing", report.error_file, report.error);
}

}  // namespace

int RunConfigBuilder(const std::vector<std::string>& args, Console& console) {
  SystemClock clock;
  BuildRun run(console, clock);

  console.ClearScreen();
  ReportEnvironment(run);
  TakeParameters(run, args);
  if (!TakeStartDirectory(run)) {
    run.Print("The current directory is on no DOS drive: set BRONT_DRIVE_C (or the BRONT_DRIVE_x");
    run.Print("variable of another drive letter) to a host folder that holds it.");
    return kNoDriveExitCode;
  }

  AskStatusDir(console, run.status_dir);
  console.ClearScreen();
  AskHudsonDir(console, run.hudson_dir);

  // Another node's update killed part way: USER.LST and STATUS.DAT as before it.
  if (RecoverLeftUpdates(run.node_dir, run.status_dir, console) != 0) {
    std::fprintf(stderr, "brontcfg: an update left part way beside %sSTATUS.DAT could not be taken back: "
                         "run brontupd to see why\n", run.status_dir.c_str());
    return kUpdateLeftExitCode;
  }
  OpenStatus(run);
  RefuseBesideSilverXpress(run);
  OpenTagFiles(run);
  run.limits = LoadSlkTable(run.file_mode);
  RefuseToLoseAllAreas(run);

  run.ReadSysop();
  run.Show(Colour('5') + "       Brontcfg... A TAG To Blue Wave Conversion Utility V4.1\r\n");
  run.Print();

  BuildNodeConfig(run);
  BuildMessageAreas(run);
  BuildFileAreas(run);
  CreateLimitsFile(run);
  const SyncReport users =
      CompareAndRebuild(run.user_list, run.status, run.sysop, run.hudson_dir, run.engine, run.console);
  ReportUnreadableUsers(run, users);
  WriteLimitsFile(run);
  StopOnFailedSync(run, users);
  run.PutNewFilesInPlace();

  run.CloseAll();
  run.Print();
  run.Print("Conversion Complete.. QuickBBS V2.75 Files generated :");
  run.Print("QBBS Node Path = " + UpperCaseText(StripBlanks(run.start_dir)));
  run.Show("\x1b[0;m");
  // The screen has scrolled past what was left out; one line says how much.
  const std::string summary = SkipSummary(run.skipped_msg_boards, run.missing_file_areas, run.left_out_list_entries);
  if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
  return 0;
}

}  // namespace bront
