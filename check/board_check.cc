/*
 * Looks over a board's folders, data files, message base, file systems, rights and serial lines,
 * and gathers the findings and advice in one CheckReport. Each step builds on the earlier ones:
 * the two folders come first, STATUS.DAT tells where TAG's files are, and QUICKCFG.DAT gives the
 * Hudson folder. On the way the steps enter the folders and written files they meet into two
 * shared collections. The steps on folder entries, locks and rights then work through those
 * collections, so they have to run after the steps that fill them.
 */
#include "check/board_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "builder/file_areas.h"
#include "builder/limits_file.h"
#include "builder/locate_tag_file.h"
#include "builder/message_areas.h"
#include "check/gluster_settings.h"
#include "check/host_facts.h"
#include "formats/door_base.h"
#include "formats/exit_info.h"
#include "formats/qbbs_user.h"
#include "formats/quick_cfg.h"
#include "formats/slk_table.h"
#include "formats/tag_boards.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/file_replace.h"
#include "platform/io_error.h"
#include "services/record_io.h"
#include "services/tag_search.h"
#include "services/text.h"
#include "users/sync.h"

namespace bront::check {
namespace {

// What brontcfg writes into the QuickBBS folder, and the TAG file each comes
// from. STATUS.DAT feeds QUICKCFG.DAT too, but brontupd writes it at every
// call, so its date says nothing about the QuickBBS files.
struct BuiltFile {
  const char* name;
  const char* source;  // in TAG's folders, or SLK.DAT in the QuickBBS folder
};
constexpr BuiltFile kBuiltFiles[] = {
    {"QUICKCFG.DAT", "MODEM.DAT"},
    {"MSGCFG.DAT", "MBOARDS.DAT"},
    {"FILECFG.DAT", "FBOARDS.DAT"},
    {"LIMITS.CTL", "SLK.DAT"},
};

// The names of the files the programs open; a dead link under one of them breaks a call.
const std::set<std::string> kBoardFileNames = {
    "STATUS.DAT",  "USER.LST",     "MBOARDS.DAT",  "FBOARDS.DAT",  "MODEM.DAT",    "SLK.DAT",
    "QUICKCFG.DAT", "MSGCFG.DAT",  "FILECFG.DAT",  "LIMITS.CTL",   "EXITINFO.BBS", "DOORBASE.DAT",
    "DORINFO1.DEF", "USERS.BBS",   "ALIAS.BBS",    "MSGINFO.BBS",  "FILES.BBS"};

// Single quotes keep the backslashes when the command is pasted into a Unix shell. Unquoted, the
// one that ends a folder name would escape the space after it and join two arguments into one.
std::string Quoted(const std::string& dos_path) { return "'" + dos_path + "'"; }

// Holds the state of a single run; CheckBoard makes a new object for each call, so the collections
// and the record count start empty.
class BoardChecker {
 public:
  CheckReport Run(const std::string& qbbs_arg, const std::string& tag_arg);

 private:
  void CheckDriveTable();
  bool TakeFolder(const std::string& arg, const char* what, std::string* dos_dir);
  bool ReadStatus();
  void CheckTagFiles();
  void CheckBuiltFiles();
  void ReadNodeConfig();
  void CheckHudsonBase();
  void CheckMessageAreas();
  void CheckFileAreas();
  void CheckExitInfo();
  void CheckFolderEntries();
  void CheckFileSystems();
  void CheckGlusterClient(const std::string& mount_point);
  // A file of the host folder to try locks on; empty when it holds none.
  std::string ProbeFileIn(const std::string& host_folder) const;
  void CheckFreeSpace();
  void CheckRights();
  void CheckPorts();

  // Gives an empty string when the drive table has no host path for the DOS path. AddFolder tests
  // for that and leaves such a folder out.
  std::string Host(const std::string& dos_path) const {
    const std::optional<std::string> host = Drives().DosToHost(dos_path);
    return host ? *host : std::string();
  }
  // A folder the check looks through, and whether the programs create files in it.
  void AddFolder(const std::string& dos_dir, bool programs_create_files);
  // A file the programs write, when it exists.
  void AddWrittenFile(const std::string& dos_path);
  std::string TagFilePath(const std::string& name) const;

  CheckReport report_;
  // Once TakeFolder has succeeded, this and tag_dir_ are full DOS paths in upper case that end in
  // a backslash, so file names are appended to them directly.
  std::string qbbs_dir_;
  std::string tag_dir_;
  std::string hudson_dir_;     // from QUICKCFG.DAT; empty when unknown
  std::string user_list_dir_;  // where brontel and brontupd find USER.LST
  TagStatus status_;
  // Counts the template record 0 as well, so callers are 1 to user_records_ - 1. It stays 0 when
  // USER.LST is not found or cannot be opened; CheckFreeSpace then has nothing to work out and
  // CheckExitInfo reads no caller.
  int64_t user_records_ = 0;
  struct Folder {
    // The DOS name under which the folder was first entered, used in the messages.
    std::string dos;
    bool programs_create_files = false;
  };
  // Keyed by host path so that two DOS names of one host folder share an entry and its findings
  // are reported once.
  std::map<std::string, Folder> folders_;  // by host path
  // In upper case, without duplicates, in the order the steps entered them.
  std::vector<std::string> written_files_;  // DOS paths
};

CheckReport BoardChecker::Run(const std::string& qbbs_arg, const std::string& tag_arg) {
  CheckDriveTable();
  // The TAG folder is not looked at when the QuickBBS folder fails, so the report then names only
  // the first of the two.
  const bool folders_found = TakeFolder(qbbs_arg, "the QuickBBS folder", &qbbs_dir_) &&
                             TakeFolder(tag_arg, "the TAG folder", &tag_dir_);
  if (folders_found) {
    // Entered before STATUS.DAT is read, so the folder, file system and rights steps still have
    // these two to work on when ReadStatus fails.
    AddFolder(qbbs_dir_, true);
    AddFolder(tag_dir_, false);
    if (ReadStatus()) {
      // CheckTagFiles sets user_list_dir_ and user_records_, which CheckExitInfo and
      // CheckFreeSpace need. ReadNodeConfig sets hudson_dir_, which the message base, message area
      // and free space steps need. Keep both ahead of those.
      CheckTagFiles();
      CheckBuiltFiles();
      ReadNodeConfig();
      CheckHudsonBase();
      CheckMessageAreas();
      CheckFileAreas();
      CheckExitInfo();
    }
    CheckFolderEntries();
    CheckFileSystems();
    CheckFreeSpace();
    CheckRights();
  }
  // Depends only on the environment, so it runs even when the folders were not found.
  CheckPorts();
  // Takes an I/O error that may still be pending and drops it, as the findings are already in the
  // report.
  TakeIoError();
  return report_;
}

// Tries BRONT_DRIVE_A to BRONT_DRIVE_Z; a variable set to nothing counts as not set.
void BoardChecker::CheckDriveTable() {
  int set = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = std::string("BRONT_DRIVE_") + letter;
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr || *value == '\0') continue;
    // Counted before the folder is examined, so a variable with a wrong folder gives its own
    // failure and not the warning that no drive is set as well.
    ++set;
    if (FactsOf(value).is_directory) {
      report_.Ok("drive table", std::string(1, letter) + ": is " + value);
    } else {
      report_.Fail("drive table", variable + " is " + value + ", which is no folder",
                   "set " + variable + " to the host folder the emulator shows as " + letter + ":");
    }
  }
  if (set == 0) {
    report_.Warn("drive table", "no BRONT_DRIVE_x is set: C: is the host root /",
                 "set BRONT_DRIVE_C to the host folder that dosemu2 or DOSBox shows as C:");
  }
}

// Turns an argument into the form the other steps expect: with C:\BBS as the current directory,
// "tag" becomes C:\BBS\TAG\. The host folder behind it must exist; on false, Run skips every step
// that uses the folders.
bool BoardChecker::TakeFolder(const std::string& arg, const char* what, std::string* dos_dir) {
  const std::string dos_form = DosFormOfArgument(arg);
  // A host path that no drive holds is still in host form here, and its leading slash gives it
  // away.
  if (!dos_form.empty() && dos_form[0] == '/') {
    report_.Fail(what, arg + " is on no drive of the drive table",
                 "set BRONT_DRIVE_C (or another drive's variable) to a folder that holds it");
    return false;
  }
  const std::optional<std::string> full = Drives().FullDosPath(dos_form);
  if (!full) {
    report_.Fail(what, "the current directory is on no DOS drive", "give a full DOS path or set BRONT_DRIVE_C");
    return false;
  }
  *dos_dir = WithBackslash(UpperCaseText(*full));
  const std::string host = Host(*dos_dir);
  // The message shows the host path too, because a correct DOS name with a wrong drive table fails
  // in the same place.
  if (!FactsOf(host).is_directory) {
    report_.Fail(what, *dos_dir + " (" + host + ") is no folder", "check the folder and the drive table");
    return false;
  }
  report_.Ok(what, *dos_dir + " is " + host);
  return true;
}

// Fills status_ from record 0. The later steps find TAG's files through it, so Run leaves them out
// when this returns false.
bool BoardChecker::ReadStatus() {
  const std::string path = tag_dir_ + "STATUS.DAT";
  DosFile file(TagStatus::kSize);
  // Tested before opening, so a wrong folder gets advice about the folder instead of an error text
  // about the file.
  if (!FileExists(path)) {
    report_.Fail("STATUS.DAT", "not in " + tag_dir_, "give the TAG folder that holds STATUS.DAT");
    return false;
  }
  if (!file.Open(path, ReadingFileMode()) || !ReadRecordAt(file, 0, status_)) {
    report_.Fail("STATUS.DAT", path + " cannot be read: " + DosErrorText(TakeIoError()),
                 "check the file (a whole record of " + Decimal(TagStatus::kSize) + " bytes)");
    return false;
  }
  report_.Ok("STATUS.DAT", path);
  // brontupd writes STATUS.DAT at every call, so the file belongs among those whose rights are
  // judged.
  AddWrittenFile(path);
  return true;
}

// Searches as brontcfg does. The empty result must stay empty: adding the name to it would give a
// bare file name that looks like a found file.
std::string BoardChecker::TagFilePath(const std::string& name) const {
  const std::string dir = LocateTagFile(status_, name, tag_dir_);
  return dir.empty() ? std::string() : dir + name;
}

// Finds TAG's files by the programs' own searches, reports where each one is, and enters the
// folders for the later steps.
void BoardChecker::CheckTagFiles() {
  // brontcfg's order: PathD, PathC, PathA, then the folder of STATUS.DAT.
  std::string named;
  // Only folders that are filled in are collected, and only for the messages; the searching itself
  // is done by TagFilePath and FindTagFileDir.
  for (const StringField& field : {TagStatus::PathD, TagStatus::PathC, TagStatus::PathA}) {
    const std::string path = status_.Get(field);
    if (!path.empty()) named += (named.empty() ? "" : ", ") + path;
  }
  const std::string folders = "the folders STATUS.DAT names (" + (named.empty() ? std::string("none") : named) +
                              ") and " + tag_dir_;
  for (const char* name : {"MBOARDS.DAT", "MODEM.DAT", "FBOARDS.DAT"}) {
    const std::string path = TagFilePath(name);
    if (!path.empty()) {
      report_.Ok(name, path);
      // The cut keeps the backslash: in C:\TAG\MODEM.DAT the last one is at index 6, so the first
      // 7 characters, C:\TAG\, are taken.
      AddFolder(path.substr(0, path.find_last_of('\\') + 1), false);
    } else if (std::string(name) == "FBOARDS.DAT") {
      // Only a warning, because the board runs without file areas; CheckBuiltFiles then does not
      // ask for FILECFG.DAT either.
      report_.Warn(name, "not found in " + folders + ": brontcfg makes no file areas",
                   "define the file areas in TAG, or put FBOARDS.DAT in one of those folders");
    } else {
      report_.Fail(name, "not found in " + folders, "put " + std::string(name) + " in one of those folders");
    }
  }

  // This search also covers the current directory and PATH, which TagFilePath does not, so the two
  // can end at different files.
  user_list_dir_ = FindTagFileDir(status_, "USER.LST", tag_dir_);
  TakeIoError();
  const std::string builder_path = TagFilePath("USER.LST");
  if (user_list_dir_.empty()) {
    report_.Fail("USER.LST", "not found in " + folders + ", the current directory or PATH",
                 "put USER.LST in one of TAG's folders that STATUS.DAT names; check the drive table");
    return;
  }
  const std::string path = user_list_dir_ + "USER.LST";
  DosFile users(TagUser::kSize);
  // A file that cannot be opened leaves the count at 0.
  if (users.Open(path, ReadingFileMode())) user_records_ = users.RecordCount();
  TakeIoError();
  // Compared in upper case because DOS names ignore case. An empty builder_path is no conflict:
  // the list was then found only by the wider search.
  if (!builder_path.empty() && UpperCaseText(builder_path) != UpperCaseText(path)) {
    report_.Warn("USER.LST", "brontel and brontupd take " + path + ", brontcfg takes " + builder_path,
                 "keep one USER.LST, in the first folder of STATUS.DAT that holds it");
  } else if (user_records_ <= 1) {
    // One record is just the template, so callers start with the second: a file of 5 records holds
    // callers 1 to 4.
    report_.Warn("USER.LST", path + " holds no caller (record 0 is the template)", "add the board's users in TAG");
  } else {
    report_.Ok("USER.LST", path + ", callers 1 to " + Decimal(user_records_ - 1));
  }
  AddFolder(user_list_dir_, false);
  AddWrittenFile(path);
}

// Compares each file brontcfg makes with its source by date, to find those that are missing or
// were built before the source last changed.
void BoardChecker::CheckBuiltFiles() {
  const std::string run_brontcfg = "run brontcfg in " + qbbs_dir_;
  for (const BuiltFile& built : kBuiltFiles) {
    const std::string path = qbbs_dir_ + built.name;
    const std::string source_name = built.source;
    // SLK.DAT is the one source kept in the QuickBBS folder; the others are looked for in TAG's
    // folders.
    const std::string source = source_name == "SLK.DAT" ? qbbs_dir_ + source_name : TagFilePath(source_name);
    if (source_name == "FBOARDS.DAT" && source.empty()) continue;  // no file areas to build
    const FileFacts facts = FactsOf(Host(path));
    if (!facts.exists) {
      report_.Fail(built.name, "not in " + qbbs_dir_, run_brontcfg);
      continue;
    }
    AddWrittenFile(path);
    // A source that was not found gets blank facts, so nothing is looked up under an empty path;
    // CheckTagFiles has already reported it.
    const FileFacts source_facts = source.empty() ? FileFacts{} : FactsOf(Host(source));
    // Equal times count as up to date; only a source strictly newer than the built file gives the
    // warning.
    if (source_facts.exists && source_facts.modified_ns > facts.modified_ns) {
      report_.Warn(built.name, "older than " + source + ", changed since brontcfg ran", run_brontcfg);
    } else {
      report_.Ok(built.name, path);
    }
  }
  // SLK.DAT may be missing, since brontcfg then falls back on kSlkDefault for every level; hence a
  // warning and not a failure.
  if (!FileExists(qbbs_dir_ + "SLK.DAT")) {
    report_.Warn("SLK.DAT", "not in " + qbbs_dir_ + ": brontcfg gives every level " + Decimal(kSlkDefault) +
                                " K a day in LIMITS.CTL",
                 "run brontlim in " + qbbs_dir_ + " to set the limits, then brontcfg");
  } else {
    AddWrittenFile(qbbs_dir_ + "SLK.DAT");
  }
  TakeIoError();
}

// Takes the Hudson folder from the configuration the door uses. When QUICKCFG.DAT cannot be read
// it returns without a finding, hudson_dir_ stays empty, and the steps that need it return at
// once.
void BoardChecker::ReadNodeConfig() {
  const std::string path = qbbs_dir_ + "QUICKCFG.DAT";
  DosFile file(QuickCfg::kSize);
  QuickCfg config;
  if (!FileExists(path) || !file.Open(path, ReadingFileMode()) || !ReadRecordAt(file, 0, config)) {
    TakeIoError();
    return;
  }
  hudson_dir_ = WithBackslash(UpperCaseText(config.Get(QuickCfg::MsgBasePath)));
  const std::string node = UpperCaseText(config.Get(QuickCfg::NodePath));
  if (!node.empty() && WithBackslash(node) != qbbs_dir_) {
    report_.Warn("QUICKCFG.DAT", "made for the node folder " + node + ", not " + qbbs_dir_,
                 "run brontcfg in " + qbbs_dir_);
  }
  AddFolder(hudson_dir_, true);
}

// MSGINFO.BBS has to be there already, so its absence is a failure. USERS.BBS and ALIAS.BBS are
// built by the first call, so theirs is only a warning.
void BoardChecker::CheckHudsonBase() {
  if (hudson_dir_.empty()) return;
  if (!FileExists(hudson_dir_ + "MSGINFO.BBS")) {
    report_.Fail("message base", hudson_dir_ + " (from QUICKCFG.DAT) holds no Hudson base (MSGINFO.BBS)",
                 "run brontcfg in " + qbbs_dir_ + " with the Hudson folder; check the drive table");
  } else {
    report_.Ok("message base", hudson_dir_);
  }
  for (const char* name : {"USERS.BBS", "ALIAS.BBS"}) {
    const std::string path = hudson_dir_ + name;
    if (FileExists(path)) {
      AddWrittenFile(path);
      report_.Ok(name, path);
    } else {
      report_.Warn(name, "not in " + hudson_dir_ + ": the first call builds it", "run brontcfg in " + qbbs_dir_);
    }
  }
  TakeIoError();
}

// Puts every TAG board through DecideMsgBoard, declared with the builder's code, and counts the
// outcomes without writing anything.
void BoardChecker::CheckMessageAreas() {
  const std::string path = TagFilePath("MBOARDS.DAT");
  if (path.empty() || hudson_dir_.empty()) return;
  DosFile file(TagMsgBoard::kSize);
  if (!file.Open(path, ReadingFileMode())) {
    report_.Fail("message areas", path + " cannot be opened: " + DosErrorText(TakeIoError()), "check the file");
    return;
  }
  int written = 0, other_format = 0, elsewhere = 0, out_of_range = 0;
  const int64_t boards = file.RecordCount();
  for (int64_t i = 0; i < boards; ++i) {
    TagMsgBoard board;
    // Counting stops at the first record that cannot be read, while boards keeps the full record
    // count for the message.
    if (!ReadRecordAt(file, i, board)) break;
    switch (DecideMsgBoard(board, hudson_dir_)) {
      case MsgBoardAction::kWrite: ++written; break;
      case MsgBoardAction::kOtherFormat: ++other_format; break;
      case MsgBoardAction::kPathConflict: ++elsewhere; break;
      case MsgBoardAction::kBoardOutOfRange: ++out_of_range; break;
    }
  }
  TakeIoError();
  const std::string counted = Decimal(written) + " of " + Decimal(boards) + " boards become areas, " +
                              Decimal(other_format) + " in another format left out";
  // When boards in the Hudson format exist but not one is accepted, the folder or drive table is
  // the likely cause, so this is a failure. With 0 written, 3 elsewhere and 1 out of range it
  // speaks of 4 boards; with 1 written, the same counts give the warning below.
  if (written == 0 && elsewhere + out_of_range > 0) {
    report_.Fail("message areas",
                 "none of the " + Decimal(elsewhere + out_of_range) + " Hudson boards is in " + hudson_dir_,
                 "check the drive table and brontcfg's Hudson folder (the boards' paths are DOS paths of the board)");
  } else if (elsewhere > 0 || out_of_range > 0) {
    report_.Warn("message areas",
                 counted + "; " + Decimal(elsewhere) + " name another Hudson folder than " + hudson_dir_ + ", " +
                     Decimal(out_of_range) + " a board number outside 1 to 200",
                 "give those boards the Hudson folder and a number from 1 to 200 in TAG");
  } else if (written == 0) {
    // Reached when the boards are all in other formats or the file holds none.
    report_.Warn("message areas", "no board is stored in the Hudson format", "the door offers no message area");
  } else {
    report_.Ok("message areas", counted);
  }
}

// Checks that the list of each file area exists. A missing FBOARDS.DAT was already reported by
// CheckTagFiles, so it returns quietly.
void BoardChecker::CheckFileAreas() {
  const std::string path = TagFilePath("FBOARDS.DAT");
  if (path.empty()) return;
  DosFile file(TagFileBoard::kSize);
  if (!file.Open(path, ReadingFileMode())) {
    report_.Fail("file areas", path + " cannot be opened: " + DosErrorText(TakeIoError()), "check the file");
    return;
  }
  const int64_t boards = file.RecordCount();
  std::vector<std::string> missing;
  for (int64_t i = 0; i < boards; ++i) {
    TagFileBoard board;
    if (!ReadRecordAt(file, i, board)) break;
    const FileAreaPaths paths = FormFileAreaPaths(board, i, status_);
    if (!FileExists(paths.list_file)) {
      missing.push_back(paths.list_file);
      // An area without its list is left out by brontcfg, so its folder and FILES.BBS are not
      // entered for the later steps.
      continue;
    }
    const std::string folder = paths.files_bbs.substr(0, paths.files_bbs.find_last_of('\\') + 1);
    AddFolder(folder, true);
    // Entered only if FILES.BBS exists already; the folder above is entered either way, because
    // the programs create files in it.
    AddWrittenFile(paths.files_bbs);
  }
  TakeIoError();
  if (missing.empty()) {
    report_.Ok("file areas", "the lists of all " + Decimal(boards) + " file areas found");
    return;
  }
  // Names the first missing list and counts the rest: with 4 missing, the text is that path
  // followed by "and 3 more".
  std::string named = missing.front();
  if (missing.size() > 1) named += " and " + Decimal(static_cast<long long>(missing.size()) - 1) + " more";
  // If every list is missing, a wrong drive table is likelier than that many wrong areas, so the
  // advice differs and the finding is a failure.
  if (static_cast<int64_t>(missing.size()) == boards) {
    report_.Fail("file areas", "none of the " + Decimal(boards) + " file areas' lists found: " + named,
                 "check the drive table: BRONT_DRIVE_C must be the host folder the emulator shows as C:");
  } else {
    report_.Warn("file areas",
                 Decimal(static_cast<long long>(missing.size())) + " of " + Decimal(boards) +
                     " file areas' lists not found, brontcfg leaves them out: " + named,
                 "fix those areas' paths in TAG or make their lists");
  }
}

// An EXITINFO.BBS still in the QuickBBS folder means the last call was not carried back to TAG.
// The step finds out whose call it was, because the advice depends on it.
void BoardChecker::CheckExitInfo() {
  const std::string path = qbbs_dir_ + "EXITINFO.BBS";
  if (!FileExists(path)) {
    TakeIoError();
    report_.Ok("last call", "carried back (no EXITINFO.BBS in " + qbbs_dir_ + ")");
    return;
  }
  AddWrittenFile(path);
  const std::string update = "brontupd " + Quoted(qbbs_dir_) + " " + Quoted(tag_dir_);
  DosFile file(ExitInfo::kSize);
  ExitInfo info;
  if (!file.Open(path, ReadingFileMode()) || !ReadRecordAt(file, 0, info)) {
    report_.Fail("last call", path + " cannot be read: " + DosErrorText(TakeIoError()),
                 "find out who left it; delete it if it is no caller's");
    return;
  }
  const QbbsUser door_user = ExitUser(info);
  // UserIndex counts callers from 0 while USER.LST has its template there, so index 4 means record
  // 5. Widening before the addition keeps it from overflowing.
  const int64_t record = int64_t{info.Get(ExitInfo::UserIndex)} + 1;
  TagUser caller;
  DosFile users(TagUser::kSize);
  // The range is tested first, so the template and records past the end are never read. A record
  // that passes also proves that USER.LST was found and opened earlier.
  const bool read = record >= 1 && record < user_records_ &&
                    users.Open(user_list_dir_ + "USER.LST", ReadingFileMode()) && ReadRecordAt(users, record, caller);
  TakeIoError();
  // The record number alone is not enough, since the list may have changed since the call; the
  // user in EXITINFO.BBS must also match. Otherwise brontupd is not advised.
  if (read && IsSameUser(door_user, caller)) {
    report_.Fail("last call",
                 "not carried back: " + path + " holds the call of " + caller.Get(TagUser::RealName) +
                     " (USER.LST record " + Decimal(record) + ")",
                 "run " + update + " before the next call");
  } else {
    report_.Fail("last call",
                 path + " belongs to nobody: its user \"" + door_user.Get(QbbsUser::Name) +
                     "\" is not the caller of USER.LST record " + Decimal(record),
                 "find out who left it; delete it if it is no caller's");
  }
}

// Looks for three things in each entered folder: dead links, leftover temporary files, and names
// that differ only in case.
void BoardChecker::CheckFolderEntries() {
  for (const auto& [host, folder] : folders_) {
    const std::vector<FolderEntry> entries = ListFolder(host);
    // DOS sees one name where the host may hold several; grouping the host names by their
    // upper-case form brings such entries together.
    std::map<std::string, std::vector<std::string>> by_upper_name;
    for (const FolderEntry& entry : entries) {
      by_upper_name[UpperCaseText(entry.name)].push_back(entry.name);
      const std::string dos_name = folder.dos + entry.name;
      if (entry.dead_link) {
        const std::string fact = dos_name + " is a link to " + entry.link_target + ", which does not exist";
        const std::string action = "remove the link or put back what it names";
        // A dead link under a name the programs open is a failure; under another name it is only a
        // warning.
        if (kBoardFileNames.count(UpperCaseText(entry.name)) > 0) {
          report_.Fail("dead link", fact, action);
        } else {
          report_.Warn("dead link", fact, action);
        }
      }
      // Looks for the last dot that has at least four characters after it, as a possible end of
      // the original name. In USERS.BBS.123456 (16 characters) the search starts at index 11 and
      // finds the dot at 9, leaving USERS.BBS; in plain USERS.BBS it starts at 4 and finds none.
      // The length test keeps the unsigned subtraction from wrapping.
      const size_t tmp = entry.name.size() > 5 ? entry.name.rfind('.', entry.name.size() - 5) : std::string::npos;
      if (tmp != std::string::npos && IsReplacementTemporary(entry.name, entry.name.substr(0, tmp))) {
        report_.Warn("leftover", dos_name + " is the temporary file of a run that stopped (or is running now)",
                     "the next replacement of " + entry.name.substr(0, tmp) +
                         " removes it; delete it yourself only when no program runs");
      }
    }
    for (const auto& [upper, names] : by_upper_name) {
      if (names.size() < 2) continue;
      std::string listed;
      for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
      // The report names the file the programs take: the all upper-case one if it exists,
      // otherwise the first in listing order.
      const bool exact = names.front() == upper || std::find(names.begin(), names.end(), upper) != names.end();
      report_.Warn("case duplicates",
                   "in " + folder.dos + ": " + listed + "; the programs use " + (exact ? upper : names.front()),
                   "keep one of them (dosemu2 makes lower-case names, DOSBox upper-case ones)");
    }
  }
}

// Picks a file of the folder itself, not of its subfolders, and prefers one from written_files_.
std::string BoardChecker::ProbeFileIn(const std::string& host_folder) const {
  // A file the programs lock, if the folder holds one; else any file it holds.
  for (const std::string& dos : written_files_) {
    const std::string file_host = Host(dos);
    const size_t slash = file_host.find_last_of('/');
    // The lower bound of 1 keeps the root: for /X the slash is at 0 and the folder is "/", while
    // /bbs/X gives "/bbs". Both match the keys of folders_, which end in a slash only for the
    // root.
    if (slash != std::string::npos && file_host.substr(0, std::max<size_t>(slash, 1)) == host_folder) return file_host;
  }
  for (const FolderEntry& entry : ListFolder(host_folder)) {
    const std::string path = host_folder + (host_folder.back() == '/' ? "" : "/") + entry.name;
    const FileFacts facts = FactsOf(path);
    if (facts.exists && !facts.is_directory && facts.readable) return path;
  }
  return {};
}

// Works in two passes: the first groups the folders by mount point, the second reports each mount
// once and tries the locks there.
void BoardChecker::CheckFileSystems() {
  // The folders by the mount they are on: one line, and one lock probe, a file system.
  struct Mount {
    FileSystemFacts fs;
    std::string folders;     // DOS names, comma-separated
    std::string probe_file;  // the first file found in one of them
  };
  std::map<std::string, Mount> mounts;
  for (const auto& [host, folder] : folders_) {
    const FileSystemFacts fs = FileSystemOf(host);
    if (!fs.known) {
      report_.Warn("file system", folder.dos + ": the mount table cannot be read", "check /proc/self/mountinfo");
      continue;
    }
    Mount& mount = mounts[fs.mount_point];
    mount.fs = fs;
    mount.folders += (mount.folders.empty() ? "" : ", ") + folder.dos;
    // Once a mount has a file to try, the other folders on it are not searched.
    if (mount.probe_file.empty()) mount.probe_file = ProbeFileIn(host);
  }
  for (const auto& [mount_point, mount] : mounts) {
    const std::string on = mount.folders + " on " + mount.fs.type + " (" + mount_point + ")" +
                           (mount.fs.remote_or_fuse ? ", a network or FUSE file system" : "");
    if (mount.probe_file.empty()) {
      report_.Ok("file system", on + "; no file there to try locks on");
    } else if (const LockProbe probe = ProbeRangeLocks(mount.probe_file); probe.held_elsewhere) {
      // A lock held by another program says nothing about whether locks work, so this case is
      // settled before the failure below.
      report_.Warn("file system", on + "; " + mount.probe_file + " is locked by a program now",
                   "run brontcheck again when no call is under way");
    } else if (!probe.works) {
      report_.Fail("file system", on + ": byte-range locks fail: " + probe.failure,
                   "nodes would not wait for each other: keep the board on a file system whose locks work");
    } else {
      report_.Ok("file system", on + ": byte-range locks work");
    }
    // Done whatever the lock result was, because working locks do not stop a client from serving
    // old records out of its cache.
    if (mount.fs.type == "fuse.glusterfs") CheckGlusterClient(mount_point);
  }
}

// Compares the command line of each client process of the mount with the settings that turn its
// caches off.
void BoardChecker::CheckGlusterClient(const std::string& mount_point) {
  const std::vector<std::vector<std::string>> clients = GlusterClientCommandLines(mount_point);
  if (clients.empty()) {
    // Without a client process there is nothing to compare, so this is the only finding and the
    // loop below does not run.
    report_.Warn("GlusterFS", "no glusterfs client process of " + mount_point + " seen: its cache settings are unknown",
                 std::string("mount it with ") + kGlusterMountSettings);
  }
  for (const std::vector<std::string>& client : clients) {
    const std::vector<std::string> missing = MissingGlusterCacheSettings(client);
    if (missing.empty()) {
      report_.Ok("GlusterFS", mount_point + " is mounted without the client's caches");
      continue;
    }
    std::string listed;
    for (const std::string& setting : missing) listed += " " + setting;
    report_.Warn("GlusterFS",
                 "the client of " + mount_point + " keeps its caches (missing:" + listed +
                     "): a node may read old records under a lock",
                 std::string("mount it with ") + kGlusterMountSettings + " (see the README's GlusterFS guide)");
  }
}

// Needs the Hudson folder and the record count, so it reports nothing when either is unknown.
void BoardChecker::CheckFreeSpace() {
  if (hudson_dir_.empty() || user_records_ <= 0) return;
  const std::string host = Host(hudson_dir_);
  if (!FactsOf(host).is_directory) return;  // said with the message base
  const FileSystemFacts fs = FileSystemOf(host);
  // Every USER.LST record, template included, is counted with one USERS.BBS and one ALIAS.BBS
  // record. The cast comes first so that the product is worked out in 64 bits.
  const uint64_t needed = static_cast<uint64_t>(user_records_) * (QbbsUser::kSize + AliasEntry::kSize);
  // Free space is rounded down and the need rounded up: 2500 bytes free shows as 2 K, 2500 bytes
  // needed as 3 K. The decision below compares the exact bytes.
  const std::string fact = Decimal(static_cast<long long>(fs.free_bytes / 1024)) + " K free in " + hudson_dir_ +
                           ", a rebuild of USERS.BBS and ALIAS.BBS needs " +
                           Decimal(static_cast<long long>((needed + 1023) / 1024)) + " K";
  if (fs.free_bytes < needed) {
    report_.Fail("free space", fact, "free room on that disk");
  } else {
    report_.Ok("free space", fact);
  }
}

// Judges the files and folders that the programs write, as seen by the user who runs the check;
// that should be the user the programs run as.
void BoardChecker::CheckRights() {
  const unsigned me = CurrentUser();
  const std::string me_name = UserName(me);
  int checked = 0;
  bool all_well = true;
  const auto judge = [&](const std::string& dos, bool is_folder) {
    const FileFacts facts = FactsOf(Host(dos));
    // An entry that has gone since it was collected is neither judged nor counted.
    if (!facts.exists) return;
    ++checked;
    char mode[8];
    // Shown in octal with at least four digits, as chmod takes it, for example 0644.
    std::snprintf(mode, sizeof mode, "%04o", facts.mode);
    const std::string owner = UserName(facts.owner);
    if (!facts.readable || !facts.writable) {
      all_well = false;
      report_.Fail("rights",
                   dos + " cannot be " + (facts.readable ? "written" : "read") + " by " + me_name + " (owner " +
                       owner + ", mode " + mode + ")",
                   "run the programs as its owner, or let " + me_name + " " + (is_folder ? "create files in it" : "write it"));
    } else if (facts.owner != me && me != 0) {
      // Access works now, but replacing a file makes a new one that belongs to the running user,
      // which can shut the old owner out. Root is not given this warning.
      all_well = false;
      report_.Warn("rights", dos + " belongs to " + owner + ", the programs run as " + me_name,
                   "a file they replace becomes " + me_name + "'s: run them as " + owner + ", or chown the board");
    }
  };
  for (const std::string& dos : written_files_) judge(dos, false);
  for (const auto& [host, folder] : folders_) {
    // Folders that are only read, such as a TAG folder no other step entered for writing, are not
    // judged.
    if (folder.programs_create_files) judge(folder.dos, true);
  }
  // Warnings also clear all_well, so this line appears only when neither branch of judge found
  // anything.
  if (all_well) report_.Ok("rights", me_name + " may read and write all " + Decimal(checked) + " files and folders the programs write");
}

// Examines BRONT_COM1 to BRONT_COM4; an empty value counts as not set.
void BoardChecker::CheckPorts() {
  bool any = false;
  for (int n = 1; n <= 4; ++n) {
    const std::string variable = "BRONT_COM" + Decimal(n);
    const char* device = std::getenv(variable.c_str());
    if (device == nullptr || *device == '\0') continue;
    // Set even if the device turns out wrong, so the line about the default devices appears only
    // when no variable is in use.
    any = true;
    // Only looked at: opening a line could take it from a caller.
    if (IsCharacterDevice(device)) {
      report_.Ok("serial line", "COM" + Decimal(n) + " is " + device);
    } else {
      report_.Fail("serial line", variable + " is " + device + ", which is no device: brontel would call locally",
                   "name the device the emulator uses for COM" + Decimal(n));
    }
  }
  if (!any) report_.Ok("serial line", "no BRONT_COMn set: COM1 to COM4 are /dev/ttyS0 to /dev/ttyS3");
}

// Enters an existing folder under its host path without a trailing slash, so that different
// spellings meet in one entry. Empty names and folders that do not exist are passed over without a
// finding; reporting them is left to the calling step.
void BoardChecker::AddFolder(const std::string& dos_dir, bool programs_create_files) {
  if (dos_dir.empty()) return;
  const std::optional<std::string> full = Drives().FullDosPath(dos_dir);
  if (!full) return;
  std::string host = Host(WithBackslash(*full));
  if (host.empty() || !FactsOf(host).is_directory) return;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  Folder& folder = folders_[host];
  // The first DOS name stays, even if the folder is entered again through another drive.
  if (folder.dos.empty()) folder.dos = WithBackslash(UpperCaseText(*full));
  // The mark is only ever turned on: if the QuickBBS and TAG folders are the same, entering it
  // again with false does not take it out of the rights check.
  folder.programs_create_files = folder.programs_create_files || programs_create_files;
}

// Leaves out names that are no existing regular file, so callers need not test first.
void BoardChecker::AddWrittenFile(const std::string& dos_path) {
  if (!RegularFileExists(dos_path)) {
    TakeIoError();
    return;
  }
  const std::string upper = UpperCaseText(dos_path);
  // Several steps or file areas may name the same file; keeping it once stops CheckRights from
  // judging and counting it twice.
  if (std::find(written_files_.begin(), written_files_.end(), upper) == written_files_.end()) {
    written_files_.push_back(upper);
  }
}

}  // namespace

CheckReport CheckBoard(const std::string& qbbs_arg, const std::string& tag_arg) {
  return BoardChecker().Run(qbbs_arg, tag_arg);
}

}  // namespace bront::check
