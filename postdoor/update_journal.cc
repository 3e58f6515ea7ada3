/*
 * Carries a set of record changes through a rollback journal, and undoes or completes what an
 * interrupted run left. In the updating run, Record gathers the changes in memory, WriteOut puts
 * them on file, and Apply rewrites the records while it moves a progress byte at the journal's
 * end. Recover starts from the file instead: Decode checks and parses it, then the update is
 * finished or rolled back. Both ways of undoing meet in RollBackEntries, which has TakenBack work
 * out the bytes to restore. Errors travel as DOS codes, 0 meaning success.
 */
#include "postdoor/update_journal.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "formats/bytes.h"
#include "formats/door_base.h"
#include "formats/encodings.h"
#include "platform/dos_path.h"
#include "platform/io_error.h"
#include "services/record_io.h"

namespace bront {
namespace {

constexpr std::string_view kMagic = "BRONTJNL";
// Decode refuses any other number, so a change to the layout in Encode needs a new value here. A
// journal with a refused version is handled like a torn one: it is removed without a rollback.
constexpr uint32_t kVersion = 1;
// No update journals more than a few records; anything larger is no journal of ours.
constexpr size_t kLargestJournal = 1 << 20;
constexpr uint32_t kLargestRecord = 1 << 16;

// AnyIn and Recover spell out the BU prefix in their search patterns, so a change here must be
// made there too.
std::string_view PrefixOf(UpdateJournal::Writer writer) {
  return writer == UpdateJournal::Writer::kUpdate ? "BU" : "BT";
}

// The common reflected CRC-32, worked bit by bit without a table. It serves both the journal's
// checksum and its file name, so a change would also make existing journals unfindable under their
// names.
uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so the
    // polynomial is mixed in without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Low byte first, whatever the host's byte order: 0x1234 in 2 bytes is stored as 34 12.
// Reader::Number is its counterpart.
void PutNumber(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reads a journal's bytes front to back; every read is checked against the end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Number(int bytes, uint64_t* value) {
    // The position never passes the end, so this subtraction cannot wrap, whereas adding a large
    // size to the position could. A failed read leaves the position where it was.
    if (bytes_.size() - at_ < static_cast<size_t>(bytes)) return false;
    *value = 0;
    // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
    // higher bytes.
    for (int i = 0; i < bytes; ++i) *value |= uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
    at_ += static_cast<size_t>(bytes);
    return true;
  }
  bool Text(size_t size, std::string* text) {
    if (bytes_.size() - at_ < size) return false;
    text->assign(bytes_.substr(at_, size));
    at_ += size;
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// The second test subtracts rather than adds so that a huge offset plus size cannot wrap round and
// pass. In a record of 100 bytes, offset 98 with size 2 fits; size 4 does not, as 4 > 100 - 98.
// The fixed sizes matter because TakenBack reads and writes the numeric kinds as whole words or
// reals.
bool FieldFits(const ChangedField& f, uint32_t record_size) {
  if (f.offset > record_size || f.size > record_size - f.offset) return false;
  switch (f.kind) {
    case FieldKind::kBytes: return true;
    case FieldKind::kWrapping:
    case FieldKind::kKept: return f.size == 2;
    case FieldKind::kReal: return f.size == 6;
  }
  return false;
}

// The pending error of a failed operation; a failure that left none still counts.
int FailureCode(int fallback) {
  const int code = TakeIoError();
  return code != 0 ? code : fallback;
}

// Runs a step under OpenWithRetry and returns 0 or a DOS error. The step may run several times, so
// it must be repeatable from its start; that is why the callers put the seek or the create inside
// it. An older pending error is cleared first, or it could be reported as this step's own.
template <typename Step>
int Retried(Step step, int fallback) {
  TakeIoError();
  return OpenWithRetry(kRetryAttempts, [&] { return step() ? 0 : FailureCode(fallback); });
}

int ReadRecordBytes(DosFile& file, int64_t number, std::string* bytes) {
  // Read gets a bare pointer, so the buffer must have the full record size beforehand.
  bytes->assign(file.record_size(), '\0');
  return Retried([&] { return file.Seek(number) && file.Read(bytes->data()); }, dos_error::kReadError);
}

int WriteRecordBytes(DosFile& file, int64_t number, const std::string& bytes, Durability durability) {
  const bool push = durability == Durability::kSynced;
  // The sync belongs to the step: if it fails, the attempt counts as failed and the record is
  // written again. `bytes` must hold a whole record, since Write gets no length.
  return Retried([&] { return file.Seek(number) && file.Write(bytes.data()) && (!push || file.Sync()); },
                 dos_error::kWriteError);
}

// Matches on the exact host path and skips null and closed files. The pointer stays the caller's;
// null means that the file is not held now.
DosFile* HeldFile(const std::vector<DosFile*>& files, const std::string& host_path) {
  for (DosFile* file : files) {
    if (file != nullptr && file->IsOpen() && file->host_path() == host_path) return file;
  }
  return nullptr;
}

}  // namespace

// The journal's name is built from the members, as the parameters have been moved from by then.
// This relies on the folders being declared before the names in the class.
UpdateJournal::UpdateJournal(std::string door_dir, std::string status_dir, Writer writer)
    : door_dir_(std::move(door_dir)),
      status_dir_(std::move(status_dir)),
      writer_(writer),
      journal_name_(status_dir_ + FileNameFor(door_dir_, writer)),
      exit_info_name_(door_dir_ + "EXITINFO.BBS"),
      carried_back_name_(door_dir_ + std::string(kCarriedBackName)) {}

std::string UpdateJournal::FileNameFor(const std::string& door_dir, Writer writer) {
  std::string full = Drives().FullDosPath(door_dir).value_or(door_dir);
  // Two spellings of one folder that differ only in ASCII case must give the same journal name.
  for (char& c : full) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  char name[16];
  // Two letters, six hex digits from the low 24 bits and the extension make 12 characters, an 8.3
  // name that fits the buffer with its end mark.
  std::snprintf(name, sizeof name, "%s%06X.JNL", std::string(PrefixOf(writer)).c_str(),
                static_cast<unsigned>(Crc32(full) & 0xFFFFFF));
  return name;
}

// The layout must stay in step with Decode. With an 8-byte door folder and no entries the body is
// 8 + 4 + 2 + 8 + 4 = 26 bytes; length, checksum and progress byte bring the file to 35. The
// display name is not stored.
std::string UpdateJournal::Encode(const std::string& door_dir, const std::vector<Entry>& entries) {
  std::string out(kMagic);
  PutNumber(out, kVersion, 4);
  PutNumber(out, door_dir.size(), 2);
  out += door_dir;
  PutNumber(out, entries.size(), 4);
  for (const Entry& e : entries) {
    PutNumber(out, e.host_path.size(), 2);
    out += e.host_path;
    PutNumber(out, e.record_size, 4);
    PutNumber(out, static_cast<uint64_t>(e.number), 8);
    PutNumber(out, e.fields.size(), 2);
    for (const ChangedField& f : e.fields) {
      PutNumber(out, f.offset, 4);
      PutNumber(out, f.size, 4);
      PutNumber(out, static_cast<uint8_t>(f.kind), 1);
    }
    out += e.before;
    out += e.after;
  }
  // Taken before the trailer is added. The progress byte stays outside the checksum because Apply
  // changes it in place later.
  const uint32_t crc = Crc32(out);
  const uint64_t length = out.size();
  PutNumber(out, length, 4);
  PutNumber(out, crc, 4);
  out.push_back('\0');  // the progress byte (Apply): no record begun yet
  return out;
}

bool UpdateJournal::Decode(std::string_view bytes, std::string* door_dir, std::vector<Entry>* entries,
                           size_t* progress) {
  entries->clear();
  // The lower bound keeps the cuts below from running past the front; whether each field is there
  // is checked as it is read.
  if (bytes.size() < kMagic.size() + 17 || bytes.size() > kLargestJournal) return false;
  *progress = static_cast<unsigned char>(bytes.back());
  bytes.remove_suffix(1);
  // With the progress byte gone, the last 8 bytes are the length and the checksum, and the body is
  // what they describe.
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  Reader trailer(bytes.substr(body.size()));
  uint64_t length = 0, crc = 0;
  if (!trailer.Number(4, &length) || !trailer.Number(4, &crc) || length != body.size() || crc != Crc32(body)) {
    return false;
  }
  Reader in(body);
  std::string magic;
  uint64_t version = 0, count = 0, door_dir_size = 0;
  if (!in.Text(kMagic.size(), &magic) || magic != kMagic || !in.Number(4, &version) || version != kVersion ||
      !in.Number(2, &door_dir_size) || !in.Text(door_dir_size, door_dir) || !in.Number(4, &count)) {
    return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    Entry e;
    uint64_t path_size = 0, record_size = 0, number = 0, field_count = 0;
    // The limit on the number keeps number times record size within a signed 64-bit file position,
    // and also refuses a negative number, which reads back as a huge one. The zero test must come
    // before the division.
    if (!in.Number(2, &path_size) || !in.Text(path_size, &e.host_path) || !in.Number(4, &record_size) ||
        record_size == 0 || record_size > kLargestRecord || !in.Number(8, &number) ||
        number > uint64_t{INT64_MAX} / record_size || !in.Number(2, &field_count)) {
      return false;
    }
    e.record_size = static_cast<uint32_t>(record_size);
    e.number = static_cast<int64_t>(number);
    for (uint64_t j = 0; j < field_count; ++j) {
      uint64_t offset = 0, size = 0, kind = 0;
      // The kind is checked as a plain number before it is cast, so no value outside the enum gets
      // into an entry.
      if (!in.Number(4, &offset) || !in.Number(4, &size) || !in.Number(1, &kind) ||
          kind > static_cast<uint64_t>(FieldKind::kReal)) {
        return false;
      }
      const ChangedField f{static_cast<uint32_t>(offset), static_cast<uint32_t>(size), static_cast<FieldKind>(kind)};
      if (!FieldFits(f, e.record_size)) return false;
      e.fields.push_back(f);
    }
    // The sizes of the before and after bytes are not stored; each is the sum of the field sizes.
    // Fields of 2 and 6 bytes mean 8 bytes before and 8 after.
    size_t changed = 0;
    for (const ChangedField& f : e.fields) changed += f.size;
    if (!in.Text(changed, &e.before) || !in.Text(changed, &e.after)) return false;
    e.name = e.host_path;
    entries->push_back(std::move(e));
  }
  // Left-over bytes make the journal invalid, and so does a progress beyond its records: with 3
  // entries the highest value is 6.
  return in.AtEnd() && *progress <= 2 * entries->size();
}

std::string UpdateJournal::TakenBack(const Entry& entry, const std::string& current) {
  // (Only for a record the update wrote, or may have written.)
  std::string result = current;
  // The field offsets hold for the recorded size only, so a record of another length comes back
  // unchanged.
  if (current.size() != entry.record_size) return result;
  size_t at = 0;
  for (const ChangedField& f : entry.fields) {
    if (entry.before.size() < at + f.size || entry.after.size() < at + f.size) break;
    const std::string now = current.substr(f.offset, f.size);
    const std::string was = entry.before.substr(at, f.size);
    const std::string wrote = entry.after.substr(at, f.size);
    // Moved on before the cases below, so that the next field finds its own bytes whichever case
    // applies here.
    at += f.size;
    std::string back = now;
    if (now == wrote) {
      back = was;
    } else if (now != was) {
      // Another change came on top of the update's: only the update's part goes.
      const auto* n = reinterpret_cast<const uint8_t*>(now.data());
      const auto* b = reinterpret_cast<const uint8_t*>(was.data());
      const auto* a = reinterpret_cast<const uint8_t*>(wrote.data());
      auto* out = reinterpret_cast<uint8_t*>(back.data());
      // What the update added, negative if it lowered the counter. Before 10, after 15 gives 5; a
      // counter that wrapped from 65535 to 0 gives -65535.
      const int added = int{GetU16(a)} - int{GetU16(b)};
      switch (f.kind) {
        case FieldKind::kBytes: break;
        // The cast reduces modulo 65536. With -65535 added and 1 there now, 1 + 65535 = 65536
        // becomes 0, one less than now, as it should be.
        case FieldKind::kWrapping: PutU16(out, static_cast<uint16_t>(GetU16(n) - added)); break;
        // Held at the ends instead of wrapping: with 5 added, 20 goes back to 15, but 3 goes to 0
        // and not to 65534.
        case FieldKind::kKept: PutU16(out, static_cast<uint16_t>(std::clamp(GetU16(n) - added, 0, 65535))); break;
        case FieldKind::kReal:
          Real48::Encode(Real48::Decode(n) - (Real48::Decode(a) - Real48::Decode(b)), out);
          break;
      }
    }
    result.replace(f.offset, f.size, back);
  }
  return result;
}

int UpdateJournal::RollBackEntries(const std::vector<Entry>& entries, size_t progress,
                                   const std::vector<DosFile*>& files, std::vector<std::string>* failures) {
  int first_error = 0;
  // Written: the records before progress / 2; in doubt: the one at it when
  // progress is odd; the others were not reached.
  for (size_t i = 0; i < entries.size() && (i < progress / 2 || (progress % 2 == 1 && i == progress / 2)); ++i) {
    // Progress 5 brings in records 0 and 1 as written and record 2 as in doubt; progress 4 brings
    // in just 0 and 1. A failure does not end the loop: the remaining records are still tried, and
    // the first error is returned.
    const Entry& e = entries[i];
    DosFile* file = HeldFile(files, e.host_path);
    const bool only_bytes = std::all_of(e.fields.begin(), e.fields.end(),
                                        [](const ChangedField& f) { return f.kind == FieldKind::kBytes; });
    int error = 0;
    if (file == nullptr) {
      // A mirror that is not held now (brontel makes it again) may stay; a counter may not.
      if (only_bytes) continue;
      error = dos_error::kAccessDenied;
    } else if (file->record_size() != e.record_size) {
      error = dos_error::kReadError;
    } else {
      std::string current;
      error = ReadRecordBytes(*file, e.number, &current);
      if (error == dos_error::kReadError && only_bytes) continue;  // the record is gone: nothing to put back
      const std::string back = error == 0 ? TakenBack(e, current) : std::string();
      // A record that needs no change is not written. One that does is pushed to the disk, even a
      // mirror, because the journal is deleted once the rollback succeeds.
      if (error == 0 && back != current) error = WriteRecordBytes(*file, e.number, back, Durability::kSynced);
    }
    if (error != 0) {
      failures->push_back(e.name + " Could Not Be Put Back!.. " + DosErrorText(error));
      if (first_error == 0) first_error = error;
    }
  }
  return first_error;
}

// A file that is not there counts as deleted, so an interrupted clean-up can be repeated. A line
// is added to `notes` only on failure.
bool UpdateJournal::Delete(const std::string& name, std::vector<std::string>* notes) {
  if (!FileExists(name)) return true;
  const int error = Retried(
      [&] {
        if (DeleteDosFile(name)) return true;
        if (FileExists(name)) return false;
        TakeIoError();  // gone meanwhile: another node finishing the same journal took it
        return true;
      },
      dos_error::kAccessDenied);
  if (error == 0) return true;
  notes->push_back(name + " Could Not Be Deleted!.. " + DosErrorText(error));
  return false;
}

bool UpdateJournal::AnyIn(const std::string& status_dir) {
  for (const std::string& name : MatchingFileNames(status_dir, "BU??????.JNL")) {
    DosFile journal(1);
    const uint64_t mark = IoFailureMark();
    // Opening it with writing denied succeeds only if no writer holds it, so success means a
    // left-over journal. It is closed at once, since the question is only whether one exists.
    if (journal.Open(status_dir + name, file_mode::kReadOnlyDenyWrite)) {
      journal.Close();
      TakeIoError();
      return true;
    }
    // Held by its writer, which is alive and finishes or takes it back
    // itself, or gone since the folder was read.
    const int error = TakeIoError();
    if (error == dos_error::kFileNotFound) continue;
    // A denial that is not final is read as a live holder and passed over. Any other error reports
    // a journal, so that an unreadable one is not taken for none.
    if (error != dos_error::kAccessDenied || IsFinalIoFailure(error, mark)) return true;
  }
  return false;
}

void UpdateJournal::DropLeftOverMark() {
  if (writer_ != Writer::kUpdate) return;
  std::vector<std::string> lines;
  // The mark may go only when the journal is gone: with a journal still there, it is what tells
  // Recover to finish rather than roll back. A failed deletion is ignored and the mark stays.
  if (!FileExists(journal_name_) && FileExists(carried_back_name_)) Delete(carried_back_name_, &lines);
}

int UpdateJournal::Recover(const std::vector<DosFile*>& files, std::string* what) {
  what->clear();
  // brontel's journal: only its own folder's, whose writer is surely gone (see the header).
  const std::string pattern = writer_ == Writer::kUpdate ? "BU??????.JNL" : FileNameFor(door_dir_, writer_);
  for (const std::string& name : MatchingFileNames(status_dir_, pattern)) {
    std::string done;
    // The first journal that fails ends the search, and its message replaces those gathered so
    // far.
    if (int error = RecoverJournal(status_dir_ + name, files, &done); error != 0) {
      *what = done;
      return error;
    }
    if (!done.empty()) *what += (what->empty() ? "" : ", ") + done;
  }
  // Left by a kill after this folder's journal went: the update stands.
  DropLeftOverMark();
  return 0;
}

int UpdateJournal::RecoverJournal(const std::string& journal_name, const std::vector<DosFile*>& files,
                                  std::string* what) {
  std::vector<std::string> lines;
  std::string bytes;
  DosFile file(1);
  const uint64_t mark = IoFailureMark();
  // A single attempt, without Retried: a journal held by its writer is an expected case and is
  // sorted out by the tests below.
  int error = file.Open(journal_name, file_mode::kReadOnlyDenyWrite) ? 0 : FailureCode(dos_error::kAccessDenied);
  // Held: its writer is alive, past its commit and finishing it (step 6);
  // gone: that writer has just finished.
  if (error == dos_error::kAccessDenied && !IsFinalIoFailure(error, mark)) return 0;
  if (error == dos_error::kFileNotFound) return 0;
  if (error == 0) {
    const int64_t size = file.RecordCount();
    // The record size is 1, so the record count is the size in bytes. An empty or oversized file
    // leaves `bytes` empty, which Decode refuses, so it is removed like a torn one.
    if (size > 0 && static_cast<size_t>(size) <= kLargestJournal) {
      bytes.assign(static_cast<size_t>(size), '\0');
      file.set_record_size(static_cast<size_t>(size));
      error = Retried([&] { return file.Seek(0) && file.Read(bytes.data()); }, dos_error::kReadError);
    }
    // Let go before the deletions below, which would otherwise meet this run's own handle.
    file.Close();
    TakeIoError();
  }
  if (error != 0) {
    *what = journal_name + " Could Not Be Read!.. " + DosErrorText(error);
    return error;
  }
  std::string door_dir;
  std::vector<Entry> entries;
  size_t progress = 0;
  if (!Decode(bytes, &door_dir, &entries, &progress)) {
    // Torn: the kill came while it was written, before anything changed.
    *what = journal_name + " torn, removed";
    return Delete(journal_name, &lines) ? 0 : dos_error::kAccessDenied;
  }
  // The folder comes from the journal, not from this object, because the journal may belong to
  // another node's call.
  const std::string carried_back = door_dir + std::string(kCarriedBackName);
  if (writer_ == Writer::kUpdate && FileExists(carried_back)) {
    *what = journal_name + " finished";
    // The call's note goes with it, unless a new call came since.
    if (!FileExists(door_dir + "EXITINFO.BBS")) Delete(door_dir + std::string(kDoorBaseFileName), &lines);
    // The order matters: if the mark went first and the journal stayed, the next run would roll
    // back a committed update. If either deletion fails, a later run can finish it, so 0 is
    // returned all the same.
    if (Delete(journal_name, &lines)) Delete(carried_back, &lines);
    return 0;
  }
  std::vector<std::string> failures;
  error = RollBackEntries(entries, progress, files, &failures);
  // The journal is kept on this path, so the next run can try the rollback again.
  if (error != 0) {
    *what = failures.empty() ? DosErrorText(error) : failures.front();
    return error;
  }
  *what = journal_name + " rolled back";
  return Delete(journal_name, &lines) ? 0 : dos_error::kAccessDenied;
}

// The four lists grow together and share one index. `file` is kept as a pointer, so it must
// outlive Apply and RollBack. The journal gets just the bytes of the changed fields, while the
// whole new record stays in memory for Apply.
void UpdateJournal::Record(DosFile& file, const std::string& name, int64_t number, const std::string& before,
                           const std::string& after, std::vector<ChangedField> fields, Durability durability) {
  Entry e;
  e.host_path = file.host_path();
  e.name = name;
  e.record_size = static_cast<uint32_t>(file.record_size());
  e.number = number;
  e.fields = std::move(fields);
  for (const ChangedField& f : e.fields) {
    e.before += before.substr(f.offset, f.size);
    e.after += after.substr(f.offset, f.size);
  }
  entries_.push_back(std::move(e));
  entry_files_.push_back(&file);
  entry_durability_.push_back(durability);
  after_records_.push_back(after);
}

int UpdateJournal::WriteOut() {
  // In its full form: the node that finds the journal may run in another folder.
  const std::string bytes = Encode(Drives().FullDosPath(door_dir_).value_or(door_dir_), entries_);
  // On the disk before any record it guards gets there.
  const bool push = std::count(entry_durability_.begin(), entry_durability_.end(), Durability::kSynced) > 0;
  // Each attempt starts again from Create, so a partly written journal is not continued.
  const int error = Retried(
      [&] { return journal_.Create(journal_name_) && journal_.WriteBytes(bytes) && (!push || journal_.Sync()); },
      dos_error::kWriteError);
  // The progress byte is the last one: in a journal of 35 bytes it is at position 34.
  progress_at_ = static_cast<int64_t>(bytes.size()) - 1;
  if (error != 0) {
    KeptIoError kept;
    if (journal_.IsOpen()) journal_.Close();
    if (FileExists(journal_name_)) DeleteDosFile(journal_name_);
  }
  return error;
}

int UpdateJournal::Apply(size_t* failed) {
  // Without a successful WriteOut the journal is not open, and nothing is written to the records.
  int error = journal_.IsOpen() ? 0 : dos_error::kFileNotOpen;
  // One byte, written whole or not at all, and not pushed to the disk: lost
  // in a power failure, it leaves a record in doubt whose bytes then tell.
  auto set_progress = [&](size_t value) {
    const char byte = static_cast<char>(value);
    return Retried([&] { return journal_.Seek(progress_at_) && journal_.WriteBytes({&byte, 1}) && journal_.Flush(); },
                   dos_error::kWriteError);
  };
  for (size_t i = 0; error == 0 && i < entries_.size(); ++i) {
    *failed = i;
    // Set in memory before the byte is written, so that after a failure RollBack treats this
    // record as in doubt. Record 2 has 5 here and 6 once it is written.
    progress_ = 2 * i + 1;
    error = set_progress(progress_);
    if (error == 0) {
      error = WriteRecordBytes(*entry_files_[i], entries_[i].number, after_records_[i], entry_durability_[i]);
    }
    if (error != 0) break;
    progress_ = 2 * i + 2;
    // If this fails, the loop ends with an error although the record itself is written; RollBack
    // then counts it as written.
    error = set_progress(progress_);
  }
  return error;
}

bool UpdateJournal::DeleteJournal(std::vector<std::string>* notes) {
  // Closed first, as the journal has been held open since WriteOut.
  if (journal_.IsOpen()) {
    KeptIoError kept;
    journal_.Close();
  }
  return Delete(journal_name_, notes);
}

// Works from the entries and progress in memory, not from the file. On an error the journal is not
// deleted, as it still describes records to put back.
int UpdateJournal::RollBack(std::vector<std::string>* failures) {
  const int error = RollBackEntries(entries_, progress_, entry_files_, failures);
  if (error != 0) return error;
  // Gone, or at least torn, so that no later run takes the update back again.
  std::vector<std::string> lines;
  if (DeleteJournal(&lines)) return 0;
  failures->insert(failures->end(), lines.begin(), lines.end());
  return dos_error::kAccessDenied;
}

int UpdateJournal::Commit() {
  // To be called after Apply: once the rename succeeds, Recover finishes this journal instead of
  // undoing it.
  return Retried([&] { return RenameDosFile(exit_info_name_, carried_back_name_); }, dos_error::kAccessDenied);
}

int UpdateJournal::Drop(std::vector<std::string>* notes) {
  return DeleteJournal(notes) ? 0 : dos_error::kAccessDenied;
}

void UpdateJournal::Finish(const std::vector<std::string>& call_files, std::vector<std::string>* notes) {
  for (const std::string& name : call_files) {
    // An early return leaves both the journal and the mark, so a later Recover still sees a
    // committed update to finish.
    if (!Delete(name, notes)) return;
  }
  if (DeleteJournal(notes)) Delete(carried_back_name_, notes);
}

}  // namespace bront
