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
#include "platform/lock_set.h"
#include "postdoor/door_counters.h"
#include "postdoor/update_journal.h"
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

template <typename R>
int ReadAt(DosFile& file, int64_t n, R& record) {
  return ReadRecordAt(file, n, record) ? 0 : FailureCode(dos_error::kReadError);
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

// The fields of each record the update changes, and how a rollback takes
// each back when another change came on top.
const std::vector<ChangedField> kCallerFields = {
    {TagUser::DownloadK.offset, 6, FieldKind::kReal}, {TagUser::Posts.offset, 2, FieldKind::kWrapping},
    {TagUser::Downloads.offset, 2, FieldKind::kWrapping}, {TagUser::Credits.offset, 2, FieldKind::kKept},
    {TagUser::Debits.offset, 2, FieldKind::kKept}};
const std::vector<ChangedField> kStatusFields = {{TagStatus::DownloadKToday.offset, 6, FieldKind::kReal},
                                                 {TagStatus::PostsToday.offset, 2, FieldKind::kWrapping},
                                                 {TagStatus::DownloadsToday.offset, 2, FieldKind::kWrapping}};

template <typename R>
std::string BytesOf(const R& record) {
  return std::string(reinterpret_cast<const char*>(record.bytes.data()), R::kSize);
}

class PostDoorRun {
 public:
  PostDoorRun(const std::string& door_dir, const std::string& status_dir, Console& console)
      : console_(console), door_dir_(door_dir), status_dir_(status_dir), journal_(door_dir, status_dir) {}
  int Run();
  // Only what a killed run left: its journal rolled back or finished, under
  // the same locks, with no call carried back.
  int RecoverLeftUpdates();

 private:
  int TakeBoardFiles();
  int ReadExitInfo();
  void ReadDoorBase();
  void ReadQuickCfg();
  int ReadStatus(DosFile& file);
  int TakeLocks();
  int RecoverJournal();
  int ReadCaller();
  int CheckCallerOwnsExitInfo();
  void ReadQbbsUser();
  DoorCounterValues GivenCounters() const;
  void Report();
  int WriteUpdate();
  void CloseAll();
  // Clears the screen, shows the lines and, when `kept`, that EXITINFO.BBS
  // is still there for another run; returns `code`.
  int Refuse(const std::vector<std::string>& lines, int code, bool kept = true);
  // The same below the report, which stays on the screen.
  int Fail(const std::vector<std::string>& lines, int code);
  std::string KeptLine() const;

  Console& console_;
  std::string door_dir_;
  std::string status_dir_;
  std::string exit_info_path_;
  std::string door_base_path_;
  std::string status_path_;
  std::string user_list_path_;
  std::string users_path_;  // USERS.BBS, empty when there is none to update
  QbbsUser door_user_;
  int16_t user_index_ = 0;
  // The counters brontel gave the door, from its DOORBASE.DAT; none when
  // there is no such note for this caller.
  std::optional<DoorBase> door_base_;
  int64_t caller_record_ = 0;
  TagUser caller_;
  TagStatus status_;
  // The records as read under the locks: the journal's before-images.
  TagUser caller_as_read_;
  TagStatus status_as_read_;
  QbbsUser qbbs_user_as_read_;
  bool qbbs_user_read_ = false;
  // Held open (and so locked against other nodes) from the reading of the
  // records that are updated until the update is committed or rolled back.
  DosFile user_list_{TagUser::kSize};
  DosFile status_file_{TagStatus::kSize};
  DosFile users_{QbbsUser::kSize};
  UpdateJournal journal_;
  // Problems that do not stop the update, shown after the report.
  std::vector<std::string> notes_;
  bool recovering_only_ = false;  // no EXITINFO.BBS of ours is at stake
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
  CloseAll();
  ShowRefusal(console_, lines);
  if (kept && !recovering_only_) console_.PrintLine(KeptLine());
  return code;
}

int PostDoorRun::Fail(const std::vector<std::string>& lines, int code) {
  CloseAll();
  console_.PrintLine();
  for (const std::string& line : lines) console_.PrintLine(line);
  console_.PrintLine(kUpdateNotCompleted);
  console_.PrintLine(KeptLine());
  return code;
}

void PostDoorRun::CloseAll() {
  KeptIoError kept;
  for (DosFile* file : {&user_list_, &status_file_, &users_}) CloseFile(*file);
}

int PostDoorRun::Run() {
  using namespace post_door_exit;
  exit_info_path_ = door_dir_ + "EXITINFO.BBS";
  const bool journal_left = FileExists(journal_.journal_name());
  if (!FileExists(exit_info_path_) && !journal_left) {
    journal_.DropLeftOverMark();
    return Refuse({exit_info_path_ + " Does Not Exist!.. Check Path and Try Again"}, kExitInfoMissing, false);
  }
  if (!journal_left) {
    if (int code = ReadExitInfo(); code != 0) return code;
  }

  if (int code = TakeBoardFiles(); code != 0) return code;
  if (!FileExists(exit_info_path_)) {
    return Refuse({exit_info_path_ + " Does Not Exist!.. Check Path and Try Again"}, kExitInfoMissing, false);
  }
  if (journal_left) {
    if (int code = ReadExitInfo(); code != 0) return code;
  }
  ReadDoorBase();
  if (int code = ReadCaller(); code != 0) return code;
  if (int code = CheckCallerOwnsExitInfo(); code != 0) return code;
  {
    const int error = ReadAt(status_file_, 0, status_);
    if (error != 0) {
      return Refuse({ReadFailure(status_path_, status_file_, error), std::string(kUpdateNotCompleted)},
                    kStatusUnreadable);
    }
  }
  ReadQbbsUser();
  caller_as_read_ = caller_;
  status_as_read_ = status_;

  CarryDoorCounters(DoorCounterValues::Of(door_user_), GivenCounters(), caller_, status_);
  Report();
  if (int code = WriteUpdate(); code != 0) return code;

  for (const std::string& note : notes_) console_.PrintLine(note);
  console_.PrintLine();
  console_.PrintLine("     Done.....");
  return kDone;
}

// STATUS.DAT, USER.LST and USERS.BBS found and locked, and what a killed
// run left dealt with.
int PostDoorRun::TakeBoardFiles() {
  using namespace post_door_exit;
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
  ReadQuickCfg();

  if (int code = TakeLocks(); code != 0) return code;
  return RecoverJournal();
}

int PostDoorRun::RecoverLeftUpdates() {
  recovering_only_ = true;
  // No journal, nothing to do: the board's files are not even locked.
  if (!UpdateJournal::AnyIn(status_dir_)) return post_door_exit::kDone;
  const int code = TakeBoardFiles();
  CloseAll();
  return code;
}

int PostDoorRun::ReadExitInfo() {
  ExitInfo exit_info;
  DosFile file(ExitInfo::kSize);
  TakeIoError();
  int error = OpenWithRetry(kRetryAttempts, [&] {
    return file.Open(exit_info_path_, file_mode::kReadOnlyDenyWrite) ? 0 : FailureCode(dos_error::kAccessDenied);
  });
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

// USERS.BBS is the door's mirror of USER.LST, rebuilt from it by brontel: a
// configuration that cannot be read leaves it out of the update, said.
void PostDoorRun::ReadQuickCfg() {
  const std::string config_path = door_dir_ + "QUICKCFG.DAT";
  if (!FileExists(config_path)) return;
  QuickCfg config;
  DosFile file(QuickCfg::kSize);
  TakeIoError();
  int error = OpenWithRetry(kRetryAttempts, [&] {
    return file.Open(config_path, file_mode::kReadOnlyDenyWrite) ? 0 : FailureCode(dos_error::kAccessDenied);
  });
  if (error == 0) error = ReadAt(file, 0, config);
  if (error != 0) notes_.push_back(ReadFailure(config_path, file, error) + ".. USERS.BBS Not Updated");
  CloseFile(file);
  TakeIoError();
  if (error != 0) return;
  const std::string users_path = config.Get(QuickCfg::MsgBasePath) + "USERS.BBS";
  if (FileExists(users_path)) users_path_ = users_path;
}

// USER.LST, STATUS.DAT and USERS.BBS, held together as one set (lock_set.h).
// USERS.BBS that cannot be had is left out (said), the TAG files are not.
int PostDoorRun::TakeLocks() {
  std::vector<LockSetMember> set = {{&user_list_, user_list_path_, file_mode::kReadWrite},
                                    {&status_file_, status_path_, file_mode::kReadWrite}};
  if (!users_path_.empty()) set.push_back({&users_, users_path_, file_mode::kReadWrite});
  LockSetResult taken = OpenLockSet(set, kUserListLockAttempts);
  if (taken.error != 0 && taken.failed == 2) {
    notes_.push_back(users_path_ + " Could Not Be Opened!.. " + DosErrorText(taken.error) + ".. Not Updated");
    users_path_.clear();
    set.pop_back();
    taken = OpenLockSet(set, kUserListLockAttempts);
  }
  if (taken.error == 0) return 0;
  const std::string& path = set[taken.failed].dos_name;
  if (taken.final) {
    // No other node can clear it: said at once, with what the host answered.
    return Refuse({path + " Could Not Be Opened!.. " + DosErrorText(taken.error), std::string(kUpdateNotCompleted)},
                  post_door_exit::kWriteFailed);
  }
  if (taken.failed == 0) {
    return Refuse({"USER.LST Locked For Excessive Time.. Exiting!", std::string(kUpdateNotCompleted)},
                  post_door_exit::kUserListLocked);
  }
  return Refuse({path + " Could Not Be Read!.. " + DosErrorText(taken.error), std::string(kUpdateNotCompleted)},
                post_door_exit::kStatusUnreadable);
}

// What a run killed part way left is finished or rolled back before anything is read.
int PostDoorRun::RecoverJournal() {
  std::string what;
  const int error = journal_.Recover({&user_list_, &status_file_, &users_}, &what);
  if (error == 0) return 0;
  std::fprintf(stderr, "brontupd: %s: the update a run left part way could not be taken back: %s\n",
               journal_.journal_name().c_str(), what.c_str());
  return Refuse({journal_.journal_name() + " Could Not Be Rolled Back!.. " + what, std::string(kUpdateNotCompleted)},
                post_door_exit::kWriteFailed);
}

// The first reading, for the search of USER.LST: waited for as the set is
// (lock_set.h), since every node's update holds STATUS.DAT for a moment.
int PostDoorRun::ReadStatus(DosFile& file) {
  const LockSetResult taken =
      OpenLockSet({{&file, status_path_, file_mode::kReadOnlyDenyWrite}}, kUserListLockAttempts + 1);
  int error = taken.error;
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

// Only the caller's existing record is replaced: a damaged record number
// must not grow the file with empty records.
void PostDoorRun::ReadQbbsUser() {
  if (!users_.IsOpen()) return;
  const int64_t count = users_.RecordCount();
  TakeIoError();
  if (user_index_ < 0 || user_index_ >= count) {
    notes_.push_back(users_path_ + " Has No Record " + Decimal(user_index_) + ".. Not Updated");
    return;
  }
  if (int error = ReadAt(users_, user_index_, qbbs_user_as_read_); error != 0) {
    notes_.push_back(users_path_ + " Could Not Be Read!.. " + DosErrorText(error) + ".. Not Updated");
    return;
  }
  qbbs_user_read_ = true;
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

// The transaction of update_journal.h, under the locks TakeLocks took.
int PostDoorRun::WriteUpdate() {
  // The begin calls are paired with their end calls on every path.
  const bool desqview = IsDesqviewPresent();
  const bool windows = IsWindowsEnhanced();
  if (desqview) DvBeginCritical();
  if (windows) WinBeginCritical();
  struct EndCritical {
    bool desqview, windows;
    ~EndCritical() {
      if (desqview) DvEndCritical();
      if (windows) WinEndCritical();
    }
  } end_critical{desqview, windows};

  // The day totals first, then the caller's record, then the mirror.
  journal_.Record(status_file_, status_path_, 0, BytesOf(status_as_read_), BytesOf(status_), kStatusFields);
  journal_.Record(user_list_, user_list_path_, caller_record_, BytesOf(caller_as_read_), BytesOf(caller_),
                  kCallerFields);
  if (qbbs_user_read_) {
    journal_.Record(users_, users_path_, user_index_, BytesOf(qbbs_user_as_read_), BytesOf(door_user_),
                    {{0, static_cast<uint32_t>(QbbsUser::kSize), FieldKind::kBytes}}, Durability::kProcessEnd);
  }
  if (int error = journal_.WriteOut(); error != 0) {
    return Fail({journal_.journal_name() + " Could Not Be Written!.. " + DosErrorText(error)},
                post_door_exit::kWriteFailed);
  }
  size_t failed = 0;
  const int error = journal_.Apply(&failed);
  // USERS.BBS, the last record, is the door's mirror: left old, the update
  // stands, and brontel makes it again from USER.LST at the next call.
  if (error != 0 && failed == 2) {
    notes_.push_back(users_path_ + " Could Not Be Written!.. " + DosErrorText(error) +
                     ".. Brontel Makes It Again From USER.LST At The Next Call");
    std::fprintf(stderr, "brontupd: %s: record %d could not be written (%s); brontel makes it again from USER.LST\n",
                 users_path_.c_str(), static_cast<int>(user_index_), DosErrorText(error).c_str());
  }
  const int commit_error = error != 0 && failed != 2 ? error : journal_.Commit();
  if (commit_error != 0) {
    std::vector<std::string> lines;
    if (error != 0) {
      lines.push_back((failed == 0 ? status_path_ : user_list_path_) + " Could Not Be Written!.. " + DosErrorText(error));
    } else {
      lines.push_back(exit_info_path_ + " Could Not Be Renamed!.. " + DosErrorText(commit_error));
    }
    journal_.RollBack(&lines);
    return Fail(lines, post_door_exit::kWriteFailed);
  }
  // The update stands: the rest needs no lock of the board's files.
  CloseAll();
  journal_.Finish({door_dir_ + std::string(kDoorBaseFileName)}, &notes_);
  return 0;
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

int RecoverLeftUpdates(const std::string& door_dir, const std::string& status_dir, Console& console) {
  PostDoorRun run(door_dir, status_dir, console);
  return run.RecoverLeftUpdates();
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
