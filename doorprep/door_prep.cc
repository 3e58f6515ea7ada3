/*
 * Takes one door call from its command line to the files the door needs, and returns an exit code
 * that names the first step that failed. DoorPrep::Run is the single path: parameters, current
 * directory, port, required files, leftovers of earlier calls, the caller's records, the
 * configuration, then WriteDoorFiles. What the steps learn is gathered in call_, which the last
 * step receives whole. The order matters, since later steps rely on directories and files that
 * earlier ones have checked. Messages go either to the caller's port or to the local screen, and
 * some details to stderr.
 */
#include "doorprep/door_prep.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "display/console.h"
#include "doorprep/door_exit_codes.h"
#include "doorprep/door_exit_info.h"
#include "doorprep/door_files.h"
#include "doorprep/door_parameters.h"
#include "doorprep/door_texts.h"
#include "doorprep/pending_call.h"
#include "postdoor/post_door.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/io_error.h"
#include "services/record_io.h"
#include "services/tag_search.h"
#include "services/text.h"

namespace bront {
namespace {

// The records of the USER.LST the status record leads to; -1 when it cannot be opened.
int64_t UserListRecords(const TagStatus& status, const std::string& tag_dir) {
  // The count only chooses the wording of an error message in Run, so a failed open is reported as
  // -1 and its error code is dropped.
  DosFile list(TagUser::kSize);
  const bool opened = list.Open(FindTagFileDir(status, "USER.LST", tag_dir) + "USER.LST", ReadingFileMode());
  const int64_t records = opened ? list.RecordCount() : -1;
  TakeIoError();
  return records;
}

constexpr int kErrorToneHertz = 2000;

// SLK.DAT: one signed word per security level. A file shorter than the
// whole table gives the levels it holds; the rest keep the default.
bool ReadDownloadLimits(const std::string& name, SlkTable* limits) {
  // Without the file, or when it cannot be opened, the result is false and the table stays as the
  // caller had it.
  if (!FileExists(name)) return false;
  DosFile file(2);
  // Takes any error left by earlier work; otherwise the first attempt below could return it as its
  // own.
  TakeIoError();
  if (OpenWithRetry(kRetryAttempts, [&] {
        file.Open(name, ReadingFileMode());
        return TakeIoError();
      }) != 0) {
    return false;
  }
  // The defaults go in before the loop, so the levels after the last word read keep them.
  limits->Fill(kDefaultDownloadLimitK);
  std::array<uint8_t, 2> word{};
  for (int level = 0; level < kSecurityLevels && file.Read(word.data()); ++level) {
    // The word is read unsigned and then taken as signed: 65535 becomes a limit of -1.
    limits->SetLimit(level, static_cast<int16_t>(GetU16(word.data())));
  }
  file.Close();
  // Reading past the end of a short table is no failure here, so the error state is taken and
  // ignored.
  TakeIoError();
  return true;
}

// Reads into a copy, so that a failed attempt leaves the caller's configuration untouched.
bool ReadQuickConfig(const std::string& name, QuickCfg* config) {
  DosFile file(QuickCfg::kSize);
  QuickCfg read = *config;
  TakeIoError();
  // Each attempt opens, reads and closes anew, and one error code covers it all. A read that fails
  // is therefore retried just like an open that fails.
  const int error = OpenWithRetry(kRetryAttempts, [&] {
    if (file.Open(name, ReadingFileMode())) {
      ReadRecordAt(file, 0, read);
      file.Close();
    }
    return TakeIoError();
  });
  if (error != 0) return false;
  *config = read;
  return true;
}

// Holds the state of one call. The console and the clock are kept as references and must outlive
// the object.
class DoorPrep {
 public:
  DoorPrep(Console& console, const Clock& clock) : console_(console), clock_(clock) {}
  int Run(const std::vector<std::string>& args);

 private:
  // Port 0 is the local screen, so for a local call Send and ShowLocal end up in the same place.
  void Send(std::string_view text) { console_.SendText(call_.params.com_port, text); }
  void ShowLocal(std::string_view text) { console_.SendText(0, text); }
  void ShowEnvironment();
  int CheckFiles();

  Console& console_;
  const Clock& clock_;
  DoorCall call_;
  // Run sets this before CheckFiles reads it; false limits the guard to the QuickBBS directory.
  bool has_current_dir_ = true;
};

// The tests are independent, so several lines can appear. They are shown on the local screen only.
void DoorPrep::ShowEnvironment() {
  if (IsSharePresent()) ShowLocal(ShareDetectedText(call_.params.graphics));
  if (IsDesqviewPresent()) ShowLocal("DesqView Detected.. Direct Video Off\r\n");
  if (IsOs2Present()) ShowLocal("OS/2 Detected.. Direct Video Off\r\n");
  if (IsWindowsEnhanced()) ShowLocal("Windows Detected.. Direct Video Off\r\n");
}

// The guard, then the two files every call needs.
int DoorPrep::CheckFiles() {
  const DoorParameters& p = call_.params;
  // The QuickBBS directory is most often the current one: each folder is looked into once.
  std::vector<std::string> folders_seen;
  // The empty text stands for the current directory. Started in C:\QBBS with the same parameter 9,
  // the guard looks there once and then in C:\.
  for (const std::string& dir : {std::string(), p.quick_bbs_dir, std::string("..\\")}) {
    if (dir != p.quick_bbs_dir && !has_current_dir_) continue;
    // A folder without a full DOS path cannot be compared with the others, but it is still looked
    // into.
    if (std::optional<std::string> full = Drives().FullDosPath(dir)) {
      std::string folder = UpperCaseText(*full);
      if (folder.back() != '\\') folder += '\\';
      if (std::find(folders_seen.begin(), folders_seen.end(), folder) != folders_seen.end()) continue;
      folders_seen.push_back(std::move(folder));
    }
    if (!SilverXpressPresent(dir)) continue;
    for (const std::string& text : SilverXpressTexts(p.graphics)) Send(text);
    return doorprep_exit::kSilverXpress;
  }
  // Checked before STATUS.DAT, so when both files are missing the exit code is the one for the
  // configuration.
  if (!FileExists(p.quick_bbs_dir + "QUICKCFG.DAT")) {
    console_.ToneStart(kErrorToneHertz);
    ShowLocal(p.quick_bbs_dir + "QUICKCFG.DAT" + " - Does Not Exist!.. -" + "\r\n");
    ShowLocal("Check The Path.. Or Make Sure You Have Executed The\r\n");
    ShowLocal("Brontcfg Program.. QUICKCFG.DAT Contains Need Information!\r\n");
    console_.ToneStop();
    return doorprep_exit::kNoConfigOrUserList;
  }
  if (!FileExists(p.tag_dir + "STATUS.DAT")) {
    console_.ToneStart(kErrorToneHertz);
    ShowLocal(p.tag_dir + "STATUS.DAT" + " Does Not Exist!.. Check Path And Try Again" + "\r\n");
    console_.ToneStop();
    return doorprep_exit::kNoStatus;
  }
  return doorprep_exit::kDone;
}

int DoorPrep::Run(const std::vector<std::string>& args) {
  console_.ClearScreen();
  if (!ReadDoorParameters(args, &call_.params)) {
    console_.ClearScreen();
    ShowLocal("Please Check Your Syntax!... \r\n");
    ShowLocal(call_.params.connect_rate_text + " Is Not A Valid Baud Rate!.. Read The Docs!\r\n");
    return doorprep_exit::kBadConnectRate;
  }
  const DoorParameters& p = call_.params;
  // Relative directories start from the current directory, which must then
  // have a DOS form. With full directories (a host script run from cron or
  // from "/") only the guard's look into the current directory and its
  // parent needs it, and that is left out.
  has_current_dir_ = Drives().CurrentDosDirectory().has_value();
  // Full paths for both directories are enough to go on without a current DOS directory; if either
  // one is relative, the call ends here.
  if (!has_current_dir_) {
    if (!IsFullDosPath(p.quick_bbs_dir) || !IsFullDosPath(p.tag_dir)) {
      ShowLocal("The current directory is on no DOS drive: set BRONT_DRIVE_C (or another\r\n");
      ShowLocal("BRONT_DRIVE_x) to a folder that holds it.\r\n");
      return doorprep_exit::kNoCurrentDrive;
    }
    std::fputs("brontel: the current directory is on no drive: SilverXpress is not looked for in it "
               "or in its parent\n",
               stderr);
  }

  // Port 0, which also stands for a parameter that is no number, opens nothing.
  if (p.com_port > 0) console_.OpenPort(p.com_port);
  Send("\f");
  console_.ClearScreen();
  ShowEnvironment();
  // A missing SLK.DAT does not stop the call; limits_read records whether the table came from the
  // file.
  call_.limits_read = ReadDownloadLimits(p.quick_bbs_dir + "SLK.DAT", &call_.limits);
  for (const std::string& text : BannerTexts(p.graphics)) Send(text);

  // Goes before the two recovery steps, so they run only when QUICKCFG.DAT and STATUS.DAT have
  // been found.
  if (int code = CheckFiles(); code != doorprep_exit::kDone) return code;
  // Before the caller's record is read: it may be this caller's own last call.
  if (int code = CarryBackPendingCall(p.quick_bbs_dir, p.tag_dir, console_); code != doorprep_exit::kDone) {
    Send("    The Door Cannot Be Opened Now.. Please Tell The Sysop\r\n");
    return code;
  }
  // Another node's update killed part way: the caller's counters as before it.
  if (RecoverLeftUpdates(p.quick_bbs_dir, p.tag_dir, console_) != post_door_exit::kDone) {
    std::fprintf(stderr, "brontel: an update left part way beside %sSTATUS.DAT could not be taken back; "
                         "this call is refused: run brontupd to see why\n", p.tag_dir.c_str());
    Send("    The Door Cannot Be Opened Now.. Please Tell The Sysop\r\n");
    return doorprep_exit::kPendingCallKept;
  }

  Send("          Collecting System And User Information\r\n");
  // An invalid record number is -1, and the short circuit keeps it from reaching
  // ReadStatusAndUser.
  if (!p.record_valid || !ReadStatusAndUser(call_.status, call_.caller, p.tag_dir, p.record_number)) {
    ShowLocal("    Problems Reading System Files.. Run CheckDisk and Contact Author\r\n");
    // Tells three causes apart: a parameter that names no caller, a record past the end, and a
    // failed read. With 10 records the callers are 1 to 9, so record 10 is past the end. A count
    // of -1 falls through to the last message.
    if (!p.record_valid) {
      std::fprintf(stderr, "brontel: record \"%s\" is no caller of USER.LST (callers are records 1 and up)\n",
                   p.record_text.c_str());
    } else if (const int64_t records = UserListRecords(call_.status, p.tag_dir);
               records >= 0 && p.record_number >= records) {
      std::fprintf(stderr, "brontel: record %d is past the end of USER.LST, which has %lld records (callers 1 to %lld)\n",
                   static_cast<int>(p.record_number), static_cast<long long>(records),
                   static_cast<long long>(records - 1));
    } else {
      std::fprintf(stderr, "brontel: STATUS.DAT or record %d of USER.LST could not be read\n",
                   static_cast<int>(p.record_number));
    }
    return doorprep_exit::kCannotRead;
  }
  Send("    Building  QBBS Files Needed For Blue Wave\r\n");
  const std::string config_name = p.quick_bbs_dir + "QUICKCFG.DAT";
  // CheckFiles found the file, but that does not mean it can be opened and read, so this can still
  // fail.
  if (!ReadQuickConfig(config_name, &call_.config)) {
    // Without the message base path no user file can be placed right.
    ShowLocal(config_name + " - Cannot Be Read!.. -\r\n");
    ShowLocal("Check The Path.. Or Make Sure You Have Executed The\r\n");
    ShowLocal("Brontcfg Program.. QUICKCFG.DAT Contains Need Information!\r\n");
    return doorprep_exit::kNoConfigOrUserList;
  }

  // The result becomes the exit code, and the port is closed whether or not the files were
  // written.
  const int code = WriteDoorFiles(call_, console_, clock_);
  if (p.com_port > 0) console_.ClosePort(p.com_port);
  return code;
}

}  // namespace

// A new DoorPrep for each run means that no parameters or records carry over from an earlier call.
int RunDoorPrep(const std::vector<std::string>& args, Console& console, const Clock& clock) {
  DoorPrep prep(console, clock);
  return prep.Run(args);
}

}  // namespace bront
