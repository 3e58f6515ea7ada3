// The update of one call as one transaction, kept by a rollback journal
// beside STATUS.DAT, where every node looks (BUxxxxxx.JNL, named after the
// call's door folder). The steps, in this order:
//
//   1. Every file the update changes is open and locked (a lock set), and
//      Recover has dealt with every journal a run killed earlier left, on
//      any node (below). A writer holds USER.LST and STATUS.DAT until its
//      commit, and its journal until the journal goes: a journal no one
//      holds has no live writer.
//   2. Record: for each record that changes, which of its fields change and
//      how (a wrapping or a kept 16-bit counter, a real, or plain bytes), and
//      the bytes of those fields before and after.
//   3. WriteOut: the journal file is written, ending with its
//      own length and checksum, and pushed to the disk when any of its
//      records is (below). A kill before this is done leaves a torn journal,
//      which is no journal: nothing was changed. The writer keeps it open
//      and locked until it goes, so that a journal no one holds has no
//      live writer.
//   4. Apply: for record i the journal's last byte is set to 2i + 1 (begun),
//      the record is written in place (and pushed to the disk, unless it is
//      a mirror), and the byte is set to 2i + 2 (written). A kill here leaves
//      some records new and some old, and a whole journal: a hot one, which
//      the next run rolls back, so the board is as before.
//   5. Commit: EXITINFO.BBS is renamed to EXITINFO.DON, one atomic step. From
//      here on the update stands: a journal beside EXITINFO.DON is finished,
//      never rolled back, and no EXITINFO.BBS is left to be carried again.
//   6. Finish, once the board's files are let go (the journal still held):
//      the call's other files go (the caller's), then the journal, then
//      EXITINFO.DON, each only after the one before it: a kill between them
//      leaves what Recover finishes, and EXITINFO.DON never goes while a
//      journal still needs it.
//
// A kill needs no push to the disk at all: what was written stays in the
// host's cache. The pushes are for a power failure: the journal reaches the
// disk before any record it guards, and every record before the commit. A
// mirror that brontel makes again from USER.LST (USERS.BBS, ALIAS.BBS) is
// not pushed: lost in a power failure, the next call of its caller writes
// it again.
//
// Recover, under the locks of step 1, leaves a journal its writer holds
// (finishing, step 6); a whole journal with EXITINFO.DON in
// its door folder is finished (step 6); a whole journal without it is hot
// and rolled back; a torn one is removed. The rollback takes each changed
// field back by what the update added, not to the bytes it had: between the
// kill and the run that finds the journal, the sysop may have changed the
// record (TAG knows no journal), and that change stays. A field that still holds the update's bytes gets its old bytes
// back exactly; one that holds its old bytes again was rolled back already.
// A record begun and not counted written is in doubt: a field of it that
// holds neither its old nor its new bytes is taken back as written. Only a
// kill between the byte's 2i + 1 and the record's write (two system calls),
// with the same field changed by another program before the rerun, is then
// taken back wrongly.
#ifndef BRONT_POSTDOOR_UPDATE_JOURNAL_H_
#define BRONT_POSTDOOR_UPDATE_JOURNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"
#include "platform/file_replace.h"

namespace bront {

inline constexpr std::string_view kCarriedBackName = "EXITINFO.DON";

// How a field is taken back when another change came on top of the update's.
enum class FieldKind : uint8_t {
  kBytes = 0,     // put back only while it holds the update's bytes
  kWrapping = 1,  // 16-bit counter, modulo 65536
  kKept = 2,      // 16-bit counter kept within 0..65535
  kReal = 3,      // Real48
};

struct ChangedField {
  uint32_t offset;  // in the record
  uint32_t size;    // 2 for the words, 6 for a real
  FieldKind kind;
};

class UpdateJournal {
 public:
  // Whose journal: brontupd's update, or brontel's in-place write of the
  // caller's USERS.BBS record and ALIAS.BBS entry (BTxxxxxx.JNL). The latter
  // marks no call: its own deletion is its commit (step 5), so a whole one is
  // always hot. It is rolled back only by the next brontel in the same door
  // folder, under its locks: another node's brontel may share the users
  // files with a live writer, which a journal's presence cannot tell apart.
  enum class Writer { kUpdate, kDoorFiles };
  // `door_dir`: the DOS folder of EXITINFO.BBS, `status_dir` that of
  // STATUS.DAT, each ending in a backslash.
  UpdateJournal(std::string door_dir, std::string status_dir, Writer writer = Writer::kUpdate);
  // The journal's name (no folder) for the door folder `door_dir`.
  static std::string FileNameFor(const std::string& door_dir, Writer writer = Writer::kUpdate);

  // Step 1. `files` are the open, locked files a journal may name. Returns
  // 0 or the DOS error of a write that failed (the journal is then kept for
  // the next run); `what` tells what was done, empty when nothing was there.
  int Recover(const std::vector<DosFile*>& files, std::string* what);
  // Whether any journal, of any node, is beside STATUS.DAT in `status_dir`
  // that no live run holds (one held is its writer's, or being recovered).
  static bool AnyIn(const std::string& status_dir);
  // Without any lock: removes this door folder's EXITINFO.DON when its
  // journal is gone (a kill between the last two deletions).
  void DropLeftOverMark();

  // Step 2. `before` and `after` are the whole record `number` of `file`;
  // `name` names the file in messages; a mirror is kProcessEnd.
  void Record(DosFile& file, const std::string& name, int64_t number, const std::string& before,
              const std::string& after, std::vector<ChangedField> fields, Durability durability = Durability::kSynced);
  // Step 3. 0 or the DOS error (no journal is left then).
  int WriteOut();
  // Step 4, record by record in the order recorded. 0 or the DOS error of
  // the first record that could not be written (`failed`: its index); the
  // records after it are not written. The caller decides whether that record
  // may stay old (the commit goes on) or the update is rolled back.
  int Apply(size_t* failed);
  // Undoes what Apply wrote and removes the journal, in this run. 0 or the
  // DOS error; the failures are added to `failures` as lines. A journal
  // that cannot be removed does no harm: its fields hold their old bytes.
  int RollBack(std::vector<std::string>* failures);
  // Step 5. 0 or the DOS error (nothing is committed then).
  int Commit();
  // Step 5 of brontel's journal: deletes it. 0 or the DOS error, its line
  // added to `notes` (the journal is then rolled back by the next run).
  int Drop(std::vector<std::string>* notes);
  // Step 6: deletes each of `call_files` (DOS names; a missing one is
  // skipped), the journal and EXITINFO.DON. Stops at the first that cannot
  // go; its line is added to `notes`.
  void Finish(const std::vector<std::string>& call_files, std::vector<std::string>* notes);

  const std::string& journal_name() const { return journal_name_; }
  const std::string& exit_info_name() const { return exit_info_name_; }

  // A journal's bytes, and back: false for a torn or foreign one.
  struct Entry {
    std::string host_path;  // the file it changes
    std::string name;       // for messages
    uint32_t record_size = 0;
    int64_t number = 0;
    std::vector<ChangedField> fields;
    std::string before, after;  // the bytes of the fields, one after the other
  };
  // `progress`: the journal's last byte (step 4); `door_dir`: its call's folder.
  static std::string Encode(const std::string& door_dir, const std::vector<Entry>& entries);
  static bool Decode(std::string_view bytes, std::string* door_dir, std::vector<Entry>* entries, size_t* progress);
  // The record `current` taken back by `entry`'s change (see above).
  static std::string TakenBack(const Entry& entry, const std::string& current);

 private:
  int RollBackEntries(const std::vector<Entry>& entries, size_t progress, const std::vector<DosFile*>& files,
                      std::vector<std::string>* failures);
  bool Delete(const std::string& name, std::vector<std::string>* notes);
  // Lets go of the journal and deletes it.
  bool DeleteJournal(std::vector<std::string>* notes);
  int RecoverJournal(const std::string& journal_name, const std::vector<DosFile*>& files, std::string* what);

  std::string door_dir_;
  std::string status_dir_;
  Writer writer_;
  std::string journal_name_;
  std::string exit_info_name_;
  std::string carried_back_name_;
  std::vector<Entry> entries_;
  std::vector<DosFile*> entry_files_;
  std::vector<Durability> entry_durability_;
  std::vector<std::string> after_records_;  // what Apply writes
  size_t progress_ = 0;
  int64_t progress_at_ = 0;  // the journal's last byte
  DosFile journal_{1};  // open and locked from WriteOut until the journal goes
};

}  // namespace bront

#endif  // BRONT_POSTDOOR_UPDATE_JOURNAL_H_
