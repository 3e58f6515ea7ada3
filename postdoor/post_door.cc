#include "postdoor/post_door.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/console.h"
#include "formats/door_base.h"
#include "formats/exit_info.h"
#include "formats/qbbs_user.h"
#include "formats/quick_cfg.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/io_error.h"
#include "postdoor/door_counters.h"
#include "services/record_io.h"
#include "services/tag_search.h"
#include "services/text.h"
#include "users/convert.h"
#include "users/sync.h"

namespace bront {
namespace {

constexpr std::string_view kUpdateNotCompleted = "Update Not Completed!!!";
constexpr std::string_view kSeparator = "[<><><><><><><><><><><><><><><><><><><><><><><><><><><><]";

// The pending error of a failed operation; a failure that left none still counts.
int FailureCode(int fallback) {
  int code = TakeIoError();
  return code != 0 ? code : fallback;
}

// Opens an existing file read/write, the one file mode brontupd uses, trying
// again (spaced) while another node holds it. 0 or the last DOS error.
int OpenForUpdate(DosFile& file, const std::string& name, int attempts) {
  TakeIoError();
  return OpenWithRetry(attempts, [&] {
    return file.Open(name, file_mode::kReadWrite) ? 0 : FailureCode(dos_error::kAccessDenied);
  });
}

template <typename R>
int ReadAt(DosFile& file, int64_t n, R& record) {
  return ReadRecordAt(file, n, record) ? 0 : FailureCode(dos_error::kReadError);
}

// Writes the record and pushes it to the file, so that the error is known now.
template <typename R>
int WriteAt(DosFile& file, int64_t n, const R& record) {
  return WriteRecordAt(file, n, record) && file.Flush() ? 0 : FailureCode(dos_error::kWriteError);
}

int CloseFile(DosFile& file) {
  if (!file.IsOpen()) return 0;
  return file.Close() ? 0 : FailureCode(dos_error::kWriteError);
}

// Why a record could not be read; a file too short for one record says so.
std::string ReadFailure(const std::string& path, DosFile& file, int error) {
  if (error == dos_error::kReadError && file.IsOpen() && file.RecordCount() == 0) {
    TakeIoError();
    return path + " Is Too Short!.. One Record Is " + Decimal(static_cast<long long>(file.record_size())) +
           " Bytes";
  }
  return path + " Could Not Be Read!.. " + DosErrorText(error);
}

class PostDoorRun {
 public:
  PostDoorRun(const std::string& door_dir, const std::string& status_dir, Console& console)
      : console_(console), door_dir_(door_dir), status_dir_(status_dir) {}
  int Run();

 private:
  int ReadExitInfo();
  void ReadDoorBase();
  void ReplaceQbbsUser();
  int ReadStatus(DosFile& file);
  int ReadCaller();
  int CheckCallerOwnsExitInfo();
  DoorCounterValues GivenCounters() const;
  void Report();
  int SetDoorBaseAside();
  void DeleteDoorBaseAside();
  int WriteTagRecords();
  std::vector<std::string> PutBack(bool user_tried);
  int DeleteExitInfo(int attempts);
  // Clears the screen, shows the lines and, when `kept`, that EXITINFO.BBS
  // is still there for another run; returns `code`.
  int Refuse(const std::vector<std::string>& lines, int code, bool kept = true);
  std::string KeptLine() const;

  Console& console_;
  std::string door_dir_;
  std::string status_dir_;
  std::string exit_info_path_;
  std::string door_base_path_;
  std::string door_base_aside_path_;
  bool door_base_set_aside_ = false;
  std::string status_path_;
  std::string user_list_path_;
  QbbsUser door_user_;
  int16_t user_index_ = 0;
  // The counters brontel gave the door, from its DOORBASE.DAT; none when
  // there is no such note for this caller.
  std::optional<DoorBase> door_base_;
  int64_t caller_record_ = 0;
  TagUser caller_;
  TagStatus status_;
  // The two records as read under the locks, to put back after a failed write.
  TagUser caller_as_read_;
  TagStatus status_as_read_;
  // Held open (and so locked against other nodes) from the reading of the
  // records that are updated until they are written.
  DosFile user_list_{TagUser::kSize};
  DosFile status_file_{TagStatus::kSize};
  // Problems that do not stop the update, shown after the report.
  std::vector<std::string> notes_;
};

std::string PostDoorRun::KeptLine() const {
  return exit_info_path_ + " Kept.. Run Brontupd Again When The Problem Is Fixed";
}

// Clears the screen and shows the lines.
void ShowRefusal(Console& console, const std::vector<std::string>& lines) {
  console.ClearScreen();
  for (const std::string& line : lines) console.PrintLine(line);
}

int PostDoorRun::Refuse(const std::vector<std::string>& lines, int code, bool kept) {
  ShowRefusal(console_, lines);
  if (kept) console_.PrintLine(KeptLine());
  return code;
}

int PostDoorRun::Run() {
  using namespace post_door_exit;
  exit_info_path_ = door_dir_ + "EXITINFO.BBS";
  if (!FileExists(exit_info_path_)) {
    return Refuse({exit_info_path_ + " Does Not Exist!.. Check Path and Try Again"}, kExitInfoMissing, false);
  }
  if (int code = ReadExitInfo(); code != 0) return code;
  ReadDoorBase();

  status_path_ = status_dir_ + "STATUS.DAT";
  if (!FileExists(status_path_)) {
    return Refuse({status_path_ + " Is Not Valid!.. Check Command Line and Try Again"}, kStatusMissing);
  }
  {
    // This first reading only serves the search for USER.LST.
    DosFile first_reading(TagStatus::kSize);
    if (int code = ReadStatus(first_reading); code != 0) return code;
  }
  user_list_path_ = FindTagFileDir(status_, "USER.LST") + "USER.LST";
  if (!FileExists(user_list_path_)) {
    return Refuse({user_list_path_ + " Is Not Valid!.. Check The Commadline and Try again"},
                  kUserListMissing);
  }

  // Every node locks USER.LST before STATUS.DAT and holds both until both are
  // written, so nodes updating at once neither wait on each other in a circle
  // nor overwrite each other's day totals.
  if (OpenForUpdate(user_list_, user_list_path_, kUserListLockAttempts) != 0) {
    return Refuse({"USER.LST Locked For Excessive Time.. Exiting!", std::string(kUpdateNotCompleted)},
                  kUserListLocked);
  }
  if (int code = ReadCaller(); code != 0) return code;
  if (int code = CheckCallerOwnsExitInfo(); code != 0) return code;
  if (int code = ReadStatus(status_file_); code != 0) return code;
  caller_as_read_ = caller_;
  status_as_read_ = status_;

  CarryDoorCounters(DoorCounterValues::Of(door_user_), GivenCounters(), caller_, status_);
  Report();
  // Without its note a finished update run again counts the door from the
  // record that already holds it, which adds nothing; so the note goes first.
  if (int code = SetDoorBaseAside(); code != 0) return code;
  if (int code = WriteTagRecords(); code != 0) return code;
  DeleteDoorBaseAside();
  // The door's mirror is replaced once the TAG records hold the door run, so
  // that a refusal leaves every file as it was.
  ReplaceQbbsUser();

  for (const std::string& note : notes_) console_.PrintLine(note);
  console_.PrintLine();
  console_.PrintLine("     Done.....");
  return kDone;
}

int PostDoorRun::ReadExitInfo() {
  ExitInfo exit_info;
  DosFile file(ExitInfo::kSize);
  int error = OpenForUpdate(file, exit_info_path_, kRetryAttempts);
  if (error == 0) error = ReadAt(file, 0, exit_info);
  if (error != 0) {
    return Refuse({ReadFailure(exit_info_path_, file, error), std::string(kUpdateNotCompleted)},
                  post_door_exit::kExitInfoUnreadable);
  }
  CloseFile(file);
  door_user_ = ExitUser(exit_info);
  user_index_ = exit_info.Get(ExitInfo::UserIndex);
  return 0;
}

// DOORBASE.DAT is brontel's note of what it gave the door. One that cannot
// be read, or that belongs to another call, is not used: the counters are
// then taken from the caller's record as it stands.
void PostDoorRun::ReadDoorBase() {
  door_base_path_ = door_dir_ + std::string(kDoorBaseFileName);
  if (!FileExists(door_base_path_)) return;
  DoorBase base;
  DosFile file(DoorBase::kSize);
  TakeIoError();
  int error = OpenWithRetry(kRetryAttempts, [&] {
    return file.Open(door_base_path_, file_mode::kReadOnlyDenyWrite) ? 0 : FailureCode(dos_error::kAccessDenied);
  });
  if (error == 0) error = ReadAt(file, 0, base);
  CloseFile(file);
  TakeIoError();
  if (error != 0) {
    notes_.push_back(door_base_path_ + " Could Not Be Read!.. " + DosErrorText(error) + ".. Not Used");
    return;
  }
  const std::string door_name = door_user_.Get(QbbsUser::Name);
  const std::string given_name = base.Get(DoorBase::Name);
  if (!IsDoorBase(base) || base.Get(DoorBase::RecordNumber) != int32_t{user_index_} + 1 ||
      (NameKey(given_name) != NameKey(door_name) && !IsShortenedName(door_name, given_name))) {
    notes_.push_back(door_base_path_ + " Belongs To Another Call.. Not Used");
    return;
  }
  door_base_ = base;
}

DoorCounterValues PostDoorRun::GivenCounters() const {
  if (door_base_) return DoorCounterValues::Of(*door_base_);
  // What brontel would give the door for the record as it stands.
  TagUser caller = caller_;
  return DoorCounterValues::Of(
      ConvertUser(caller, ConversionVariant::kCaller, AutoFlagRule::FromStatus(status_)).user);
}

// USERS.BBS is the door's mirror of USER.LST, rebuilt from it by brontel, so a
// record that cannot be replaced is reported but does not stop the update.
void PostDoorRun::ReplaceQbbsUser() {
  const std::string config_path = door_dir_ + "QUICKCFG.DAT";
  if (!FileExists(config_path)) return;
  QuickCfg config;
  {
    DosFile file(QuickCfg::kSize);
    int error = OpenForUpdate(file, config_path, kRetryAttempts);
    if (error == 0) error = ReadAt(file, 0, config);
    if (error != 0) {
      notes_.push_back(ReadFailure(config_path, file, error) + ".. USERS.BBS Not Updated");
      return;
    }
    CloseFile(file);
  }

  const std::string users_path = config.Get(QuickCfg::MsgBasePath) + "USERS.BBS";
  if (!FileExists(users_path)) return;
  DosFile users(QbbsUser::kSize);
  int error = OpenForUpdate(users, users_path, kRetryAttempts);
  if (error != 0) {
    notes_.push_back(users_path + " Could Not Be Opened!.. " + DosErrorText(error) + ".. Not Updated");
    return;
  }
  // Only the caller's existing record is replaced: a damaged record number
  // must not grow the file with empty records.
  const int64_t count = users.RecordCount();
  TakeIoError();
  if (user_index_ < 0 || user_index_ >= count) {
    notes_.push_back(users_path + " Has No Record " + Decimal(user_index_) + ".. Not Updated");
    return;
  }
  error = OpenWithRetry(kRetryAttempts, [&] { return WriteAt(users, user_index_, door_user_); });
  int close_error = CloseFile(users);
  if (error == 0) error = close_error;
  if (error != 0) {
    // The TAG records hold the door run already; the mirror is made again
    // from them, so the update stands, but the sysop is told.
    notes_.push_back(users_path + " Could Not Be Written!.. " + DosErrorText(error) +
                     ".. Brontel Makes It Again From USER.LST At The Next Call");
    std::fprintf(stderr, "brontupd: %s: record %d could not be written (%s); brontel makes it again from USER.LST\n",
                 users_path.c_str(), static_cast<int>(user_index_), DosErrorText(error).c_str());
  }
}

int PostDoorRun::ReadStatus(DosFile& file) {
  int error = OpenForUpdate(file, status_path_, kRetryAttempts);
  if (error == 0) error = ReadAt(file, 0, status_);
  if (error == 0) return 0;
  return Refuse({ReadFailure(status_path_, file, error), std::string(kUpdateNotCompleted)},
                post_door_exit::kStatusUnreadable);
}

int PostDoorRun::ReadCaller() {
  // USERS.BBS position N is USER.LST record N + 1; record 0 is no caller.
  caller_record_ = int64_t{user_index_} + 1;
  const int64_t count = user_list_.RecordCount();
  TakeIoError();
  if (caller_record_ < 1 || caller_record_ >= count) {
    std::string callers = count > 1 ? "Its Callers Are 1 To " + Decimal(count - 1) : "It Holds No Callers";
    return Refuse({user_list_path_ + " Has No Caller Record " + Decimal(caller_record_) + "!.. " + callers,
                   std::string(kUpdateNotCompleted)},
                  post_door_exit::kCallerNotInUserList);
  }
  if (int error = ReadAt(user_list_, caller_record_, caller_); error != 0) {
    return Refuse({ReadFailure(user_list_path_, user_list_, error), std::string(kUpdateNotCompleted)},
                  post_door_exit::kCallerNotInUserList);
  }
  return 0;
}

// An exit record whose user is not the caller of the record it names (one
// of zeros, another program's) must not be carried into that record.
int PostDoorRun::CheckCallerOwnsExitInfo() {
  if (IsSameUser(door_user_, caller_)) return 0;
  // A door that shortened the name: brontel's note for this very record
  // vouches for the call, and the door's mirror gets the whole name back.
  const std::string real_name = caller_.Get(TagUser::RealName).substr(0, QbbsUser::Name.capacity);
  if (door_base_ && IsShortenedName(door_user_.Get(QbbsUser::Name), real_name)) {
    door_user_.Set(QbbsUser::Name, door_base_->Get(DoorBase::Name));
    return 0;
  }
  const std::string record = Decimal(static_cast<long long>(caller_record_));
  std::fprintf(stderr, "brontupd: %s: the user \"%s\" is not \"%s\", the caller of USER.LST record %s\n",
               exit_info_path_.c_str(), door_user_.Get(QbbsUser::Name).c_str(),
               caller_.Get(TagUser::RealName).c_str(), record.c_str());
  return Refuse({exit_info_path_ + " Belongs To Nobody!.. Its User Is Not The Caller Of USER.LST Record " + record,
                 std::string(kUpdateNotCompleted)},
                post_door_exit::kExitInfoOfNobody);
}

void PostDoorRun::Report() {
  // Direct video output is a DOS screen matter; the host console has none to switch off.
  console_.ClearScreen();
  console_.PrintLine();
  console_.PrintLine();
  if (IsWindowsEnhanced()) console_.PrintLine("Windows Detected... Direct Video Off, Win Puase Active");
  if (IsDesqviewPresent()) console_.PrintLine("DesqView Detected... Direct Video Off, DV pause Active..");
  if (IsOs2Present()) console_.PrintLine("OS2 Detected... Direct Video Off, pause Active..");
  if (IsSharePresent()) console_.PrintLine("Share Detected.. File Sharing Established");
  console_.PrintLine();
  console_.PrintLine();
  console_.PrintLine("     Updating User Information For:");
  console_.PrintLine();
  console_.PrintLine("     User    " + caller_.Get(TagUser::Handle));
  console_.PrintLine("     Debits  " + Decimal(door_user_.Get(QbbsUser::Pending)));
  console_.PrintLine("     Credits " + Decimal(door_user_.Get(QbbsUser::Credit)));
  console_.PrintLine("     Posts   " + Decimal(door_user_.Get(QbbsUser::MsgsPosted)));
  console_.PrintLine("     DLs     " + Decimal(door_user_.Get(QbbsUser::DownloadCount)));
  console_.PrintLine("     DLK     " + Decimal(door_user_.Get(QbbsUser::DownloadKTotal)));
  console_.PrintLine(kSeparator);
  console_.PrintLine("     System DLs Today     " + Decimal(status_.Get(TagStatus::DownloadsToday)));
  console_.PrintLine("     System DLK Today     " + RoundedText(status_.Get(TagStatus::DownloadKToday)));
  console_.PrintLine("     System Posts Today   " + Decimal(status_.Get(TagStatus::PostsToday)));
  // Written out before the records are: the sysop sees what is about to be stored.
  console_.Flush();
}

// Renamed aside, not deleted: a failed write renames it back, which needs
// no room on a full disk. Tried once: the TAG files are locked meanwhile.
int PostDoorRun::SetDoorBaseAside() {
  door_base_aside_path_ = door_dir_ + std::string(kDoorBaseAsideName);
  if (!FileExists(door_base_path_)) return 0;
  TakeIoError();
  if (RenameDosFile(door_base_path_, door_base_aside_path_)) {
    door_base_set_aside_ = true;
    return 0;
  }
  const int error = FailureCode(dos_error::kAccessDenied);
  if (!door_base_) {
    notes_.push_back(door_base_path_ + " Could Not Be Deleted!.. " + DosErrorText(error));
    return 0;
  }
  // Left behind, it would count the door once more on a run of the same
  // EXITINFO.BBS, so nothing is written.
  console_.PrintLine();
  console_.PrintLine(door_base_path_ + " Could Not Be Deleted!.. " + DosErrorText(error));
  console_.PrintLine(kUpdateNotCompleted);
  console_.PrintLine(KeptLine());
  return post_door_exit::kWriteFailed;
}

// The update is whole: the note set aside has no more use.
void PostDoorRun::DeleteDoorBaseAside() {
  if (!door_base_set_aside_) return;
  TakeIoError();
  if (!DeleteDosFile(door_base_aside_path_)) {
    notes_.push_back(door_base_aside_path_ + " Could Not Be Deleted!.. " + DosErrorText(FailureCode(dos_error::kAccessDenied)));
  }
}

int PostDoorRun::WriteTagRecords() {
  // The begin calls are paired with their end calls on every path.
  const bool desqview = IsDesqviewPresent();
  const bool windows = IsWindowsEnhanced();
  if (desqview) DvBeginCritical();
  if (windows) WinBeginCritical();

  // The day totals go first: a run stopped between the two writes leaves the
  // caller's own record as it was, and costs at most a doubled day total.
  int status_error = 0;
  int user_error = 0;
  bool user_tried = false;
  TakeIoError();
  OpenWithRetry(kRetryAttempts, [&] {
    status_error = WriteAt(status_file_, 0, status_);
    user_error = 0;
    if (status_error == 0) {
      user_tried = true;
      user_error = WriteAt(user_list_, caller_record_, caller_);
    }
    return status_error != 0 ? status_error : user_error;
  });
  std::vector<std::string> put_back_failures;
  if (status_error != 0 || user_error != 0) put_back_failures = PutBack(user_tried);
  const bool written = status_error == 0 && user_error == 0;
  // At once, before the locks go: a run of the same EXITINFO.BBS after this
  // point would find the caller's record already holding the door run.
  // Tried once while the TAG files are held (other nodes wait for them), and
  // again with the spaced retries once they are let go.
  int exit_info_error = written ? DeleteExitInfo(1) : 0;
  // Both records are on disk (or put back) already; a failing close is only noted.
  for (auto [file, path] : {std::pair{&user_list_, &user_list_path_}, std::pair{&status_file_, &status_path_}}) {
    if (int error = CloseFile(*file); error != 0 && written) {
      notes_.push_back(*path + " Could Not Be Closed!.. " + DosErrorText(error));
    }
  }
  if (exit_info_error != 0) exit_info_error = DeleteExitInfo(kRetryAttempts);
  if (exit_info_error != 0) {
    notes_.push_back(exit_info_path_ + " Could Not Be Deleted!.. " + DosErrorText(exit_info_error) +
                     ".. The Update Is Complete");
  }

  if (desqview) DvEndCritical();
  if (windows) WinEndCritical();
  if (written) return 0;

  console_.PrintLine();
  if (status_error != 0) {
    console_.PrintLine(status_path_ + " Could Not Be Written!.. " + DosErrorText(status_error));
  }
  if (user_error != 0) {
    console_.PrintLine(user_list_path_ + " Could Not Be Written!.. " + DosErrorText(user_error));
  }
  for (const std::string& line : put_back_failures) console_.PrintLine(line);
  console_.PrintLine(kUpdateNotCompleted);
  console_.PrintLine(KeptLine());
  return post_door_exit::kWriteFailed;
}

// After a failed write: both records as they were read (the locks are still
// held, so nothing else has changed them) and brontel's note, so that another
// run counts the door run once. The lines of what could not be put back.
std::vector<std::string> PostDoorRun::PutBack(bool user_tried) {
  std::vector<std::string> failures;
  auto put_back = [&](DosFile& file, int64_t n, const auto& record, const std::string& path) {
    TakeIoError();
    const int error = OpenWithRetry(kRetryAttempts, [&] { return WriteAt(file, n, record); });
    if (error != 0) failures.push_back(path + " Could Not Be Put Back!.. " + DosErrorText(error));
  };
  put_back(status_file_, 0, status_as_read_, status_path_);
  if (user_tried) put_back(user_list_, caller_record_, caller_as_read_, user_list_path_);
  if (door_base_set_aside_) {
    TakeIoError();
    const int error = OpenWithRetry(kRetryAttempts, [&] {
      return RenameDosFile(door_base_aside_path_, door_base_path_) ? 0 : FailureCode(dos_error::kAccessDenied);
    });
    if (error == 0) door_base_set_aside_ = false;
    if (error != 0) failures.push_back(door_base_path_ + " Could Not Be Put Back!.. " + DosErrorText(error));
  }
  return failures;
}

// 0 or the DOS error. Both TAG records hold the door run now and brontel's
// note is set aside, so a run of a file left behind counts from the record
// that holds the door's values and adds nothing (but for credits above the
// door's cap, which it takes once more): it is reported and the run still
// succeeds.
int PostDoorRun::DeleteExitInfo(int attempts) {
  TakeIoError();
  return OpenWithRetry(attempts, [&] {
    return DeleteDosFile(exit_info_path_) ? 0 : FailureCode(dos_error::kAccessDenied);
  });
}

}  // namespace

bool HasPendingCall(const std::string& door_dir) {
  if (!RegularFileExists(door_dir + "EXITINFO.BBS")) return false;
  const std::string door_base_path = door_dir + std::string(kDoorBaseFileName);
  if (!RegularFileExists(door_base_path)) return false;
  DoorBase base;
  DosFile file(DoorBase::kSize);
  TakeIoError();
  const bool read = file.Open(door_base_path, file_mode::kReadOnlyDenyWrite) && ReadRecordAt(file, 0, base);
  CloseFile(file);
  TakeIoError();
  return read && IsDoorBase(base);
}

int CarryBackCall(const std::string& door_dir, const std::string& status_dir, Console& console) {
  PostDoorRun run(door_dir, status_dir, console);
  return run.Run();
}

int RunPostDoor(const std::vector<std::string>& args, Console& console) {
  auto directory = [&](size_t index) {
    return WithBackslash(DosFormOfArgument(index < args.size() ? args[index] : std::string()));
  };
  const std::string door_dir = directory(0);
  const std::string status_dir = directory(1);
  if ((!IsFullDosPath(door_dir) || !IsFullDosPath(status_dir)) && !Drives().CurrentDosDirectory()) {
    ShowRefusal(console, {"The Current Directory Is On No Drive!.. Set BRONT_DRIVE_C (Or The BRONT_DRIVE_x Of Its "
                          "Drive) To A Folder Holding It",
                          std::string(kUpdateNotCompleted)});
    return post_door_exit::kNoCurrentDrive;
  }
  return CarryBackCall(door_dir, status_dir, console);
}

}  // namespace bront
