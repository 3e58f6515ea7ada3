#include "doorprep/door_files.h"

#include <string>
#include <vector>

#include "display/console.h"
#include "doorprep/door_exit_codes.h"
#include "doorprep/door_exit_info.h"
#include "formats/door_base.h"
#include "formats/exit_info.h"
#include "formats/qbbs_user.h"
#include "formats/text_lines.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/file_replace.h"
#include "platform/io_error.h"
#include "platform/lock_set.h"
#include "postdoor/update_journal.h"
#include "services/record_io.h"
#include "services/tag_search.h"
#include "services/text.h"
#include "users/convert.h"
#include "users/sync.h"

namespace bront {
namespace {

constexpr std::string_view kUserList = "USER.LST";

template <typename R>
std::string BytesOf(const R& record) {
  return std::string(reinterpret_cast<const char*>(record.bytes.data()), R::kSize);
}

// Runs `attempt` until it leaves no error pending, up to the usual 11
// attempts; the DOS error of the last attempt, 0 on success.
template <typename Attempt>
int Retried(Attempt attempt) {
  TakeIoError();  // an error left from before is not this operation's
  return OpenWithRetry(kRetryAttempts, [&] {
    attempt();
    return TakeIoError();
  });
}

// Writes the file `name` whole with what `write` puts in the new file: the
// new file is renamed over the old one only when it is complete, so a fault
// leaves the old file or the new one, never an empty or short one. These
// files serve one call, so they are not pushed to the disk first. Retried
// while another node holds the old file; 0 or the DOS error.
template <typename Write>
int ReplaceWhole(const std::string& name, size_t record_size, Write write) {
  return Retried([&] {
    FileReplacement replacement(record_size, Durability::kProcessEnd);
    if (replacement.Begin(name) && write(replacement.file())) replacement.Commit();
  });
}

class DoorFileWriter {
 public:
  DoorFileWriter(const DoorCall& call, Console& console, const Clock& clock)
      : call_(call), console_(console), clock_(clock), caller_(call.caller) {}

  int Run();

 private:
  void Send(std::string_view text) { console_.SendText(call_.params.com_port, text); }
  void ShowLocal(std::string_view text) { console_.SendText(0, text); }
  // One line per file that could not be written, shown at the end.
  void NoteFailure(const std::string& name, int error, std::string_view what = "Written") {
    const std::string line =
        "    " + name + " Could Not Be " + std::string(what) + ".. " + DosErrorText(error) + "\r\n";
    for (const std::string& noted : failures_) {
      if (noted.compare(0, name.size() + 5, "    " + name + " ") == 0) return;
    }
    failures_.push_back(line);
  }

  void BuildRecords();
  void SendSummary();
  void WriteExitInfoFile();
  bool RemoveEarlierDoorBase();
  void WriteDoorBaseFile();
  int TakeFiles();
  void CheckAliasFile();
  void RebuildAliasFile();
  // True when the caller's USERS.BBS record is his (an update in place); read into `old`.
  bool ReadInPlaceRecord(QbbsUser& old);
  int CannotLocateUserList(const std::string& dir);
  bool UpdateInPlace();
  // The journal of UpdateInPlace's two writes, beside STATUS.DAT.
  UpdateJournal InPlaceJournal() const;
  void CloseChecked(DosFile& file, const std::string& name);
  void WriteDropFile();

  const DoorCall& call_;
  Console& console_;
  const Clock& clock_;
  TagUser caller_;  // may gain the automatic flag, in memory only
  QbbsUser user_;
  AliasEntry alias_;
  ExitInfo exit_info_;
  std::string msg_base_;
  std::string alias_name_;
  std::string users_name_;
  DosFile alias_file_{AliasEntry::kSize};
  bool alias_open_ = false;
  bool alias_stale_ = false;  // ALIAS.BBS does not match USER.LST
  DosFile user_list_{TagUser::kSize};
  int64_t user_count_ = 0;
  DosFile users_file_{QbbsUser::kSize};
  bool users_open_ = false;
  std::vector<std::string> failures_;
};

void DoorFileWriter::BuildRecords() {
  const ConvertedUser converted = ConvertUser(caller_, ConversionVariant::kCaller,
                                              AutoFlagRule::FromStatus(call_.status), call_.params.connect_rate);
  user_ = converted.user;
  alias_ = converted.alias;
  ExitInfoInputs in;
  in.status = &call_.status;
  in.caller = &caller_;
  in.user = &user_;
  in.connect_rate = call_.params.connect_rate;
  in.time_limit = TimeLimitMinutes(call_.params.minutes_text);
  in.limits = call_.limits_read ? &call_.limits : nullptr;
  in.now = clock_.Now();
  exit_info_ = BuildExitInfo(in);
}

void DoorFileWriter::SendSummary() {
  Send("    Connect Speed    = " + Decimal(exit_info_.Get(ExitInfo::BaudRate)) + "\r\n");
  Send("    Real Name        = " + user_.Get(QbbsUser::Name) + "\r\n");
  Send("    User City        = " + user_.Get(QbbsUser::City) + "\r\n");
  Send("    Home Phone       = " + user_.Get(QbbsUser::HomePhone) + "\r\n");
  Send("    Data Phone       = " + user_.Get(QbbsUser::DataPhone) + "\r\n");
  Send("    Security Level   = " + Decimal(user_.Get(QbbsUser::SecurityLevel)) + "\r\n");
  Send("    Last Date On     = " + user_.Get(QbbsUser::LastDate) + "\r\n");
}

// EXITINFO.BBS is made anew for every call, replacing a previous caller's
// record whole. When it cannot be written the call ends with exit 5, which
// tells the board not to run the door on what is there.
void DoorFileWriter::WriteExitInfoFile() {
  const std::string name = call_.params.quick_bbs_dir + "EXITINFO.BBS";
  const int error =
      ReplaceWhole(name, ExitInfo::kSize, [&](DosFile& file) { return WriteNextRecord(file, exit_info_); });
  if (error != 0) NoteFailure(name, error);
}

// DOORBASE.DAT: what the door is given of the counters, so that brontupd can
// tell what the caller did in the door from what the door saw; brontupd
// does not use a note that names another call. Written last, once every
// other file of the call is: EXITINFO.BBS with the note beside it is a call
// prepared whole, which the next brontel carries back if no update did. A
// note left from before belongs to no call by now (a pending one was carried
// back) and goes first, so that a preparation cut short leaves no such pair.
bool DoorFileWriter::RemoveEarlierDoorBase() {
  const std::string name = call_.params.quick_bbs_dir + std::string(kDoorBaseFileName);
  if (!FileExists(name)) return true;
  const int error = Retried([&] { DeleteDosFile(name); });
  if (error != 0) NoteFailure(name, error, "Deleted");
  return error == 0;
}

void DoorFileWriter::WriteDoorBaseFile() {
  const std::string name = call_.params.quick_bbs_dir + std::string(kDoorBaseFileName);
  const DoorBase base = MakeDoorBase(static_cast<int16_t>(exit_info_.Get(ExitInfo::UserIndex) + 1), user_);
  const int error = ReplaceWhole(name, DoorBase::kSize, [&](DosFile& file) { return WriteNextRecord(file, base); });
  if (error != 0) NoteFailure(name, error);
}

int DoorFileWriter::CannotLocateUserList(const std::string& dir) {
  ShowLocal("Cannot Locate USER.LST..(" + dir + std::string(kUserList) + ") Please Contact Author\r\n");
  return doorprep_exit::kNoConfigOrUserList;
}

// USER.LST (read), ALIAS.BBS and USERS.BBS, held together as one set
// (lock_set.h), so that no node holds one of them while it waits for
// another. A users file that is missing is made empty first; one that cannot
// be had is left out (noted), USER.LST is not.
int DoorFileWriter::TakeFiles() {
  msg_base_ = call_.config.Get(QuickCfg::MsgBasePath);
  alias_name_ = msg_base_ + "ALIAS.BBS";
  users_name_ = msg_base_ + "USERS.BBS";
  const std::string dir = FindTagFileDir(call_.status, kUserList, call_.params.tag_dir);
  const std::string list_name = dir + std::string(kUserList);
  if (!FileExists(list_name)) return CannotLocateUserList(dir);

  std::vector<LockSetMember> set = {{&user_list_, list_name, ReadingFileMode()}};
  for (const auto& [file_entry, name_entry] :
       {std::pair{&alias_file_, &alias_name_}, std::pair{&users_file_, &users_name_}}) {
    // Plain copies: a lambda may not capture a structured binding in every compiler.
    DosFile* const file = file_entry;
    const std::string* const name = name_entry;
    const int error = FileExists(*name) ? 0 : Retried([&] {
      if (file->Create(*name)) file->Close();
    });
    if (error == 0) {
      set.push_back({file, *name, file_mode::kReadWrite});
    } else {
      NoteFailure(*name, error);
    }
  }
  LockSetResult taken = OpenLockSet(set, kRetryAttempts);
  while (taken.error != 0 && taken.failed != 0) {
    NoteFailure(set[taken.failed].dos_name, taken.error);
    set.erase(set.begin() + static_cast<std::ptrdiff_t>(taken.failed));
    taken = OpenLockSet(set, kRetryAttempts);
  }
  if (taken.error != 0) {
    ShowLocal("    Problems Reading System Files.. Run CheckDisk and Contact Author\r\n");
    return doorprep_exit::kCannotRead;
  }
  alias_open_ = alias_file_.IsOpen();
  users_open_ = users_file_.IsOpen();
  // A call killed between its two in-place writes: both records as before it.
  std::string what;
  if (const int error = InPlaceJournal().Recover({&users_file_, &alias_file_}, &what); error != 0) {
    ShowLocal("    " + what + "\r\n");
    ShowLocal("    Problems Reading System Files.. Run CheckDisk and Contact Author\r\n");
    return doorprep_exit::kCannotRead;
  }
  return doorprep_exit::kDone;
}

void DoorFileWriter::CheckAliasFile() {
  user_count_ = user_list_.RecordCount();
  const int64_t number = call_.params.record_number;
  TagUser again = call_.caller;
  if (number >= 0 && number < user_count_) Retried([&] { ReadRecordAt(user_list_, number, again); });
  if (!alias_open_) return;

  const int64_t alias_count = alias_file_.RecordCount();
  AliasEntry entry;
  if (number >= 0 && number < alias_count) ReadRecordAt(alias_file_, number, entry);
  TakeIoError();
  AliasEntry handle;
  handle.Set(AliasEntry::Name, again.Get(TagUser::Handle));
  const bool current = AliasFileHoldsEveryUser(alias_count, user_count_) &&
                       NameKey(entry.Get(AliasEntry::Name)) == NameKey(handle.Get(AliasEntry::Name));
  // A full rebuild of the users files writes ALIAS.BBS anew anyway: the alias
  // file alone is rebuilt only when no full rebuild follows (Run).
  alias_stale_ = !current;
}

void DoorFileWriter::RebuildAliasFile() {
  int error = Retried([&] { alias_file_.Create(alias_name_); });
  if (error != 0) {
    alias_open_ = false;
    NoteFailure(alias_name_, error);
    return;
  }
  AliasEntry placeholder;
  placeholder.Set(AliasEntry::Name, "EmptyRecord");
  // A final failure (a full disk) stops the pass, so that the file ends short
  // (the next call rebuilds it) rather than going on past a gap.
  uint64_t mark = IoFailureMark();
  error = Retried([&] { WriteRecordAt(alias_file_, 0, placeholder); });
  bool go_on = error == 0 || !IsFinalIoFailure(error, mark);
  for (int64_t i = 1; go_on && i < user_count_; ++i) {
    // A record that cannot be read leaves an empty entry, never the previous user's name.
    TagUser user;
    Retried([&] { ReadRecordAt(user_list_, i, user); });
    AliasEntry entry;
    entry.Set(AliasEntry::Name, user.Get(TagUser::Handle));
    mark = IoFailureMark();
    const int write_error = Retried([&] { WriteRecordAt(alias_file_, i, entry); });
    if (write_error != 0) error = write_error;
    go_on = write_error == 0 || !IsFinalIoFailure(write_error, mark);
  }
  if (error != 0) NoteFailure(alias_name_, error);
}

bool DoorFileWriter::ReadInPlaceRecord(QbbsUser& old) {
  const int64_t position = int64_t{caller_.Get(TagUser::UserNumber)} - 1;
  if (!users_open_ || position < 0 || position >= users_file_.RecordCount()) {
    TakeIoError();
    return false;
  }
  ReadRecordAt(users_file_, position, old);
  TakeIoError();
  return IsSameUser(old, caller_);
}

bool DoorFileWriter::UpdateInPlace() {
  const int16_t number = caller_.Get(TagUser::UserNumber);
  const int64_t position = int64_t{number} - 1;
  QbbsUser old;
  if (!ReadInPlaceRecord(old)) return false;

  // The kilobytes the caller already downloaded today stay counted.
  const uint16_t today_k = old.Get(QbbsUser::TodayK);
  if (today_k > 0 && SameLastDate(old, user_)) {
    user_.Set(QbbsUser::TodayK, today_k);
    SetExitUser(exit_info_, user_);
    WriteExitInfoFile();
  }
  // Both records through a journal (update_journal.h), so that a kill
  // between the two writes leaves them as before, once the next call took
  // the journal back. Mirrors of USER.LST, neither is pushed to the disk.
  UpdateJournal journal = InPlaceJournal();
  const ChangedField whole_user{0, static_cast<uint32_t>(QbbsUser::kSize), FieldKind::kBytes};
  journal.Record(users_file_, users_name_, position, BytesOf(old), BytesOf(user_), {whole_user},
                 Durability::kProcessEnd);
  if (alias_open_) {
    AliasEntry old_alias;  // an entry past the end (a rebuild cut short) is put back empty
    Retried([&] { ReadRecordAt(alias_file_, number, old_alias); });
    const ChangedField whole_entry{0, static_cast<uint32_t>(AliasEntry::kSize), FieldKind::kBytes};
    journal.Record(alias_file_, alias_name_, number, BytesOf(old_alias), BytesOf(alias_), {whole_entry},
                   Durability::kProcessEnd);
  }
  std::vector<std::string> lines;
  if (const int error = journal.WriteOut(); error != 0) {
    NoteFailure(journal.journal_name(), error);
    return true;
  }
  size_t failed = 0;
  if (const int error = journal.Apply(&failed); error != 0) {
    NoteFailure(failed == 0 ? users_name_ : alias_name_, error);
    journal.RollBack(&lines);
  } else if (const int drop_error = journal.Drop(&lines); drop_error != 0) {
    NoteFailure(journal.journal_name(), drop_error, "Deleted");
  }
  return true;
}

UpdateJournal DoorFileWriter::InPlaceJournal() const {
  return UpdateJournal(call_.params.quick_bbs_dir, call_.params.tag_dir, UpdateJournal::Writer::kDoorFiles);
}

void DoorFileWriter::CloseChecked(DosFile& file, const std::string& name) {
  if (!file.IsOpen()) return;
  TakeIoError();
  if (!file.Close()) NoteFailure(name, TakeIoError());
}

void DoorFileWriter::WriteDropFile() {
  const int node = call_.status.Get(TagStatus::MultiNode) != 0 ? call_.status.Get(TagStatus::NodeNumber)
                                                               : call_.config.Get(QuickCfg::NodeNumber);
  DorInfoValues values;
  values.system_name = call_.config.Get(QuickCfg::SystemName);
  values.sysop_name = call_.config.Get(QuickCfg::SysopName);
  values.com_port = call_.params.com_port_text;
  values.baud_rate = call_.params.baud_text;
  values.node_number = node;
  values.real_name = call_.caller.Get(TagUser::RealName);
  values.city_state = call_.caller.Get(TagUser::CityState);
  values.parameter6 = call_.params.graphics_text;
  values.security_level = call_.caller.Get(TagUser::SecLevel);
  values.parameter2 = call_.params.minutes_text;
  const std::string text = DorInfoText(values);

  const std::string name = call_.params.quick_bbs_dir + "DORINFO" + Decimal(node) + ".DEF";
  const int error = ReplaceWhole(name, 1, [&](DosFile& file) { return file.WriteBytes(text); });
  if (error != 0) {
    NoteFailure(name, error);
    return;
  }
  Send("    DorInfo" + Decimal(node) + ".Def Written.. Conversion Complete\r\n");
}

int DoorFileWriter::Run() {
  BuildRecords();
  if (!call_.params.no_output) SendSummary();
  if (RemoveEarlierDoorBase()) WriteExitInfoFile();
  if (!call_.params.no_output) Send("    Alias Name       = " + alias_.Get(AliasEntry::Name) + "\r\n");
  Send("    Writing USERS.BBS, EXITINFO.BBS, ALIAS.BBS \r\n");
  Send("    This May Take A Few Seconds Please Wait\r\n");

  if (int code = TakeFiles(); code != doorprep_exit::kDone) return code;
  CheckAliasFile();
  // A USERS.BBS too short for USER.LST (a rebuild cut off, or users who
  // joined since) is rebuilt whole even when the caller's record is current.
  const bool incomplete = users_open_ && !UsersFileHoldsEveryUser(users_file_.RecordCount(), user_count_);
  TakeIoError();
  if (alias_stale_ && !incomplete) {
    QbbsUser old;
    if (!users_open_ || ReadInPlaceRecord(old)) RebuildAliasFile();
  }
  const bool in_place = !incomplete && UpdateInPlace();

  user_list_.Seek(0);
  if (users_open_) users_file_.Seek(0);
  TakeIoError();
  if (in_place) {
    Send("    " + user_.Get(QbbsUser::Name) + " Already Exists... Update Complete! \r\n");
  } else if (users_open_) {
    const SyncReport report = FullRebuild(user_list_, user_count_, users_file_, alias_file_, alias_name_,
                                          console_, call_.params.com_port);
    if (!report.ok()) NoteFailure(report.error_file, report.error);
  }
  CloseChecked(alias_file_, alias_name_);
  CloseChecked(users_file_, users_name_);
  user_list_.Close();
  TakeIoError();
  // The drop file is the call's own: written once the shared files are let go.
  WriteDropFile();

  if (failures_.empty()) WriteDoorBaseFile();
  if (failures_.empty()) return doorprep_exit::kDone;
  for (const std::string& line : failures_) ShowLocal(line);
  return doorprep_exit::kWriteFailed;
}

}  // namespace

int WriteDoorFiles(const DoorCall& call, Console& console, const Clock& clock) {
  DoorFileWriter writer(call, console, clock);
  return writer.Run();
}

}  // namespace bront
