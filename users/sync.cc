#include "users/sync.h"

#include <string>

#include "display/console.h"
#include "display/output_engine.h"
#include "platform/io_error.h"
#include "services/record_io.h"
#include "services/record_runs.h"
#include "services/text.h"
#include "users/convert.h"

namespace bront {
namespace {

constexpr int kMessagePort = 0;
constexpr int kProgressColumn = 20;

// Keeps the first error of a pass, with the file it concerns.
void Note(SyncReport& report, int error, std::string_view file) {
  if (error == 0 || report.error != 0) return;
  report.error = error;
  report.error_file = std::string(file);
}

// The error an open attempt leaves: 0 on success, else the pending error.
int AttemptResult(bool ok) {
  int error = TakeIoError();
  if (ok) return 0;
  return error != 0 ? error : dos_error::kAccessDenied;
}

// Opens an existing users file read/write, or creates it empty when missing.
int OpenOrCreate(DosFile& file, const std::string& name) {
  const bool exists = FileExists(name);
  return OpenWithRetry(kRetryAttempts, [&] {
    return AttemptResult(exists ? file.Open(name, file_mode::kReadWrite) : file.Create(name));
  });
}

int Recreate(DosFile& file, std::string_view name) {
  return OpenWithRetry(kRetryAttempts, [&] { return AttemptResult(file.Create(name)); });
}

int CloseFile(DosFile& file) {
  if (!file.IsOpen()) return 0;
  return file.Close() ? 0 : AttemptResult(false);
}

int FlushFile(DosFile& file) { return file.Flush() ? 0 : AttemptResult(false); }

AliasEntry Placeholder() {
  AliasEntry entry;
  entry.Set(AliasEntry::Name, kRebuiltAliasPlaceholder);
  return entry;
}

// Writes user i's pair at its positions; counts what failed. False after a
// final failure (a full disk): the pass then stops there, so that the files
// end short, as a rebuild that is not done yet, rather than holding records
// after a gap of zeros that would pass for complete.
bool WritePair(SyncReport& report, DosFile& users_bbs, std::string_view users_name, DosFile& alias_bbs,
               std::string_view alias_name, int64_t i, const QbbsUser& user, const AliasEntry& alias) {
  uint64_t mark = IoFailureMark();
  const int alias_error = WriteRecordWithRetry(alias_bbs, i, alias);
  Note(report, alias_error, alias_name);
  if (alias_error != 0) {
    ++report.failed_writes;
    if (IsFinalIoFailure(alias_error, mark)) return false;
  }
  mark = IoFailureMark();
  const int user_error = WriteRecordWithRetry(users_bbs, i - 1, user);
  Note(report, user_error, users_name);
  if (user_error != 0) {
    ++report.failed_writes;
    if (IsFinalIoFailure(user_error, mark)) return false;
  }
  if (alias_error == 0 && user_error == 0) ++report.users_written;
  return true;
}

// The placeholder entry 0 of a recreated ALIAS.BBS; false after a final failure.
bool WritePlaceholder(SyncReport& report, DosFile& alias_bbs, std::string_view alias_name) {
  const uint64_t mark = IoFailureMark();
  const int error = WriteRecordWithRetry(alias_bbs, 0, Placeholder());
  Note(report, error, alias_name);
  if (error == 0) return true;
  ++report.failed_writes;
  return !IsFinalIoFailure(error, mark);
}

// A USER.LST record that cannot be read: the alias position is kept with an
// empty entry, the USERS.BBS record is left alone. False after a final failure.
bool SkipUnreadable(SyncReport& report, DosFile& alias_bbs, std::string_view alias_name, int64_t i) {
  ++report.unreadable_users;
  const uint64_t mark = IoFailureMark();
  const int error = WriteRecordWithRetry(alias_bbs, i, AliasEntry());
  Note(report, error, alias_name);
  if (error == 0) return true;
  ++report.failed_writes;
  return !IsFinalIoFailure(error, mark);
}

// i / users * 100, rounded half away from zero, in exact integer arithmetic.
int64_t PercentDone(int64_t i, int64_t users) { return (200 * i + users) / (2 * users); }

// Each value is shown once: users that round to the value already shown send
// nothing (the screen would end the same, and the caller's line is slow).
void ShowProgress(Console& console, int port, int64_t percent, int64_t& shown) {
  if (percent < 10 || percent > 100 || percent % 10 != 0 || percent == shown) return;
  shown = percent;
  // Back to the column after "Percent Done = ". A backspace that does not
  // move the cursor left (at the window's edge) ends the loop.
  for (int column = console.CursorColumn(); column > kProgressColumn;) {
    console.SendText(port, "\b");
    const int now = console.CursorColumn();
    if (now >= column) break;
    column = now;
  }
  console.SendText(port, Decimal(percent) + "%");
}

}  // namespace

bool IsSameUser(const QbbsUser& old_record, const TagUser& tag) {
  const std::string real_name = tag.Get(TagUser::RealName).substr(0, QbbsUser::Name.capacity);
  return NameKey(old_record.Get(QbbsUser::Name)) == NameKey(real_name);
}

bool IsShortenedName(std::string_view door_name, std::string_view full_name) {
  const size_t first = door_name.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const size_t length = door_name.find_last_not_of(' ') + 1 - first;
  if (length < kShortestShortenedName) return false;
  return NameKey(full_name).starts_with(NameKey(door_name));
}

bool UsersFileHoldsEveryUser(int64_t users_records, int64_t user_list_records) {
  return users_records >= user_list_records - 1;
}

bool AliasFileHoldsEveryUser(int64_t alias_entries, int64_t user_list_records) {
  return alias_entries >= user_list_records;
}

bool SameLastDate(const QbbsUser& old_record, const QbbsUser& new_record) {
  return StripBlanks(old_record.Get(QbbsUser::LastDate)) == StripBlanks(new_record.Get(QbbsUser::LastDate));
}

SyncReport CompareAndRebuild(DosFile& user_list, const TagStatus& status, TagUser& sysop,
                             std::string_view hudson_dir, OutputEngine& engine, Console& console) {
  SyncReport report;
  if (!user_list.IsOpen()) {
    Note(report, dos_error::kFileNotOpen, "USER.LST");
    return report;
  }
  user_list.set_record_size(TagUser::kSize);
  console.PrintLine();
  ReadRecordWithRetry(user_list, 1, sysop);
  engine.PrintCoded("\x03" "5 Comparing USERS.BBS To USERS.LST...\r\n", sysop, status, kMessagePort);

  const std::string alias_name = std::string(hudson_dir) + std::string(kAliasFileName);
  const std::string users_name = std::string(hudson_dir) + std::string(kUsersFileName);
  DosFile alias_bbs(AliasEntry::kSize);
  DosFile users_bbs(QbbsUser::kSize);
  Note(report, OpenOrCreate(alias_bbs, alias_name), alias_name);
  if (report.ok()) Note(report, OpenOrCreate(users_bbs, users_name), users_name);
  if (!report.ok()) return report;

  const int64_t old_records = users_bbs.RecordCount();
  int64_t n = user_list.RecordCount();
  // A short ALIAS.BBS beside a whole USERS.BBS is left by a rebuild whose
  // alias file could not be written to its end: it is no match either.
  if (UsersFileHoldsEveryUser(old_records, n) && AliasFileHoldsEveryUser(alias_bbs.RecordCount(), n)) {
    engine.PrintCoded("\x03" "5    Files Match....\r\n", sysop, status, kMessagePort);
  } else {
    engine.PrintCoded("\x03" "5      Rebuilding USERS.BBS...\r\n", sysop, status, kMessagePort);
    n = user_list.RecordCount();  // again: another node may have added a user
    Note(report, Recreate(alias_bbs, alias_name), alias_name);
    if (!report.ok()) {
      CloseFile(users_bbs);
      return report;
    }
    report.rebuilt = true;
    const bool go_on = WritePlaceholder(report, alias_bbs, alias_name);

    const AutoFlagRule rule = AutoFlagRule::FromStatus(status);
    // One old record for the whole pass: a read fills it whole, and one not read is not used.
    QbbsUser old_record;
    RecordRunReader<TagUser> users(user_list, n);
    for (int64_t i = 1; go_on && i < n; ++i) {
      // Every old record is looked at, so every user who keeps name and
      // LastDate keeps the kilobytes downloaded today.
      const bool old_read = i - 1 < old_records && ReadRecordWithRetry(users_bbs, i - 1, old_record) == 0;
      TagUser* tag = nullptr;
      if (users.Read(i, &tag) != 0) {
        if (!SkipUnreadable(report, alias_bbs, alias_name, i)) break;
        continue;
      }
      ConvertedUser converted = ConvertUser(*tag, ConversionVariant::kCompareRebuild, rule);
      if (old_read && IsSameUser(old_record, *tag) && SameLastDate(old_record, converted.user)) {
        converted.user.Set(QbbsUser::TodayK, old_record.Get(QbbsUser::TodayK));
      }
      if (!WritePair(report, users_bbs, users_name, alias_bbs, alias_name, i, converted.user, converted.alias)) {
        break;
      }
    }
  }
  Note(report, CloseFile(alias_bbs), alias_name);
  Note(report, CloseFile(users_bbs), users_name);
  return report;
}

SyncReport FullRebuild(DosFile& user_list, int64_t user_count, DosFile& users_bbs, DosFile& alias_bbs,
                       std::string_view alias_name, Console& console, int port) {
  SyncReport report;
  user_list.set_record_size(TagUser::kSize);
  users_bbs.set_record_size(QbbsUser::kSize);
  alias_bbs.set_record_size(AliasEntry::kSize);
  // For the report: USERS.BBS stands beside ALIAS.BBS.
  const std::string users_name =
      std::string(alias_name.substr(0, alias_name.find_last_of("\\:") + 1)) + std::string(kUsersFileName);

  // Nothing is touched unless both files the pass reads and writes are open.
  if (!user_list.IsOpen()) Note(report, dos_error::kFileNotOpen, "USER.LST");
  if (!users_bbs.IsOpen()) Note(report, dos_error::kFileNotOpen, users_name);
  if (report.ok()) Note(report, Recreate(alias_bbs, alias_name), alias_name);
  if (!report.ok()) return report;
  report.rebuilt = true;
  const bool go_on = WritePlaceholder(report, alias_bbs, alias_name);

  console.SendText(port, "    Percent Done = 1");
  const int64_t users = user_count - 1;
  const AutoFlagRule no_rule;
  int64_t shown = 0;
  RecordRunReader<TagUser> user_records(user_list, users + 1);
  for (int64_t i = 1; go_on && i <= users; ++i) {
    TagUser* tag = nullptr;
    const int read_error = user_records.Read(i, &tag);
    ShowProgress(console, port, PercentDone(i, users), shown);
    if (read_error != 0) {
      if (!SkipUnreadable(report, alias_bbs, alias_name, i)) break;
      continue;
    }
    const ConvertedUser converted = ConvertUser(*tag, ConversionVariant::kFullRebuild, no_rule);
    if (!WritePair(report, users_bbs, users_name, alias_bbs, alias_name, i, converted.user, converted.alias)) break;
  }
  Note(report, FlushFile(alias_bbs), alias_name);
  Note(report, FlushFile(users_bbs), users_name);
  return report;
}

}  // namespace bront
