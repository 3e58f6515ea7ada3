/*
 * Turns the TAG message boards in MBOARDS.DAT into the area records of MSGCFG.DAT. The build fills
 * the new file with unused records, then reads the boards in order, builds an area from each until
 * the limit is reached, and lets a separate decision say whether it is written or skipped. An
 * area's place comes from the board's Hudson number, while its type depends partly on the board's
 * place in MBOARDS.DAT. The new file replaces the old one only after the last board. The run
 * object carries the paths, the address table, the sysop record and the count of skipped boards.
 */
#include "builder/message_areas.h"

#include "builder/build_run.h"
#include "builder/node_config.h"
#include "display/console.h"
#include "display/output_engine.h"
#include "platform/dos_file.h"
#include "platform/io_error.h"
#include "services/record_io.h"
#include "services/text.h"
#include "users/convert.h"

namespace bront {
namespace {

constexpr int kHighestHudsonBoard = 200;

}  // namespace

// The first board gets type 2 whatever its kind, so the test on the record comes before the
// switch.
uint8_t AreaTypeOf(int64_t record, uint8_t kind) {
  if (record == 0) return 2;
  switch (kind) {
    case 0: return 2;
    case 2: return 3;
    case 3: return 1;
    default: return 0;  // kinds 1 and 4, and anything unknown
  }
}

// The override is applied last and wins: type 0 with code 0 gives 2, but an override of 1 or 2
// turns that into 1. For type 2 the code is ignored; for other types a code that is neither 0 nor
// 2 leaves 0.
uint8_t KindsOf(uint8_t area_type, uint8_t kinds_code, uint8_t kinds_override) {
  uint8_t kinds = 0;
  if (area_type == 2) {
    kinds = 1;
  } else if (kinds_code == 0) {
    kinds = 2;
  } else if (kinds_code == 2) {
    kinds = 1;
  }
  if (kinds_override == 1 || kinds_override == 2) kinds = 1;
  return kinds;
}

// The codes are stripped only to see whether any text is left; a name that has some is returned
// with its codes, for the coloured screen lines. BuildMsgArea strips them again before it stores
// the name.
std::string MsgBoardName(std::string_view stored_name) {
  const std::string visible = StripColourCodes(stored_name);
  if (visible.empty() || VisibleLength(visible) < 1) return std::string(kEmptyMsgBoardName);
  return std::string(stored_name);
}

QbbsMsgArea BuildMsgArea(const TagMsgBoard& board, int64_t record, const std::array<NetAddress, kAkaCount>& aka,
                         const TagStatus& status, const TagUser& sysop) {
  QbbsMsgArea area;
  area.Set(QbbsMsgArea::Name, StripColourCodes(MsgBoardName(board.Get(TagMsgBoard::Name))));
  const uint8_t area_type = AreaTypeOf(record, board.Get(TagMsgBoard::BoardKind));
  area.Set(QbbsMsgArea::AreaType, area_type);
  area.Set(QbbsMsgArea::Kinds,
           KindsOf(area_type, board.Get(TagMsgBoard::KindsCode), board.Get(TagMsgBoard::KindsOverride)));
  area.Set(QbbsMsgArea::Byte43, 0);
  const uint8_t mode = board.Get(TagMsgBoard::ModeCode);
  area.Set(QbbsMsgArea::Mode, mode <= 2 ? mode : 0);

  std::string origin = board.Get(TagMsgBoard::Origin);
  uint8_t aka_index = 0;
  // The first matching entry from 1 on gives the index, and only then does an empty origin get the
  // first 58 characters of the system name. Without a match, or for a board that uses no address,
  // the index stays 0 and an empty origin stays empty.
  if (board.Get(TagMsgBoard::UsesAddress) != 0) {
    const NetAddress address = BoardAddress(board);
    // Address 0 is never compared: a board on the main address finds the
    // first entry that no board filled, which repeats the main address.
    for (int k = 1; k < kAkaCount; ++k) {
      if (aka[k] == address) {
        aka_index = static_cast<uint8_t>(k);
        if (origin.empty()) origin = status.Get(TagStatus::SystemName).substr(0, 58);
        break;
      }
    }
  }
  area.Set(QbbsMsgArea::AkaIndex, aka_index);
  area.Set(QbbsMsgArea::OriginLine, StripColourCodes(origin));
  area.Set(QbbsMsgArea::Byte105, 0);
  area.Set(QbbsMsgArea::Limit1, board.Get(TagMsgBoard::FirstLimit));
  area.Set(QbbsMsgArea::Limit2, board.Get(TagMsgBoard::SecondLimit));
  area.Set(QbbsMsgArea::Limit3, board.Get(TagMsgBoard::SecondLimit));
  // The board gives two pairs of level and letter for three fields, so the first pair is used
  // twice. The fourth field comes from the sysop's user record, which the caller must have read by
  // now.
  const QbbsAccess first =
      AccessFromLetter(board.Get(TagMsgBoard::FirstLevel), board.Get(TagMsgBoard::FirstLetter));
  area.Set(QbbsMsgArea::FirstSecurity, first);
  area.Set(QbbsMsgArea::SecondSecurity,
           AccessFromLetter(board.Get(TagMsgBoard::SecondLevel), board.Get(TagMsgBoard::SecondLetter)));
  area.Set(QbbsMsgArea::ThirdSecurity, first);
  area.Set(QbbsMsgArea::SysopSecurity,
           AccessFromFlags(sysop.Get(TagUser::SecLevel), sysop.Get(TagUser::AccessFlags)));
  return area;
}

// The order of the tests decides which reason is reported: a board in another format is never
// tested for its path, and a differing path is reported even when the number is out of range too.
MsgBoardAction DecideMsgBoard(const TagMsgBoard& board, std::string_view hudson_dir) {
  if (board.Get(TagMsgBoard::BaseFormat) != kHudsonBaseFormat) return MsgBoardAction::kOtherFormat;
  if (!SameHudsonPath(board.Get(TagMsgBoard::MsgPath), hudson_dir)) return MsgBoardAction::kPathConflict;
  const int number = board.Get(TagMsgBoard::HudsonBoard);
  if (number < 1 || number > kHighestHudsonBoard) return MsgBoardAction::kBoardOutOfRange;
  return MsgBoardAction::kWrite;
}

namespace {

void ReportPathConflict(BuildRun& run, const std::string& name, const TagMsgBoard& board) {
  run.Show(name + "\r\n");
  run.Show(Colour('3') + "     message path Conflict! Paths Different..\r\n");
  run.Show(Colour('3') + "     Path Specified := " + run.hudson_dir + "\r\n");
  run.Show(Colour('5') + "     This Base Path := " + board.Get(TagMsgBoard::MsgPath) + "\r\n");
  run.Show(Colour('9') + "     Paths " + Colour('8') + "MUST " + Colour('9') + "Be The Same!\r\n");
  run.Show(Colour('9') + "     You Must Have a NODE Path (.PRM) For Each HMB\r\n");
  run.Show(Colour('9') + "     Or Blue Wave Utilities Will Toss Incorrectly!\r\n");
  run.Print();
}

}  // namespace

void BuildMessageAreas(BuildRun& run) {
  const std::string msgcfg_path = run.node_dir + "MSGCFG.DAT";
  // Written whole under a temporary name: a run that stops part way leaves the old MSGCFG.DAT.
  FileReplacement replacement(QbbsMsgArea::kSize, Durability::kSynced, &run.replacements);
  int error = BeginReplacement(replacement, msgcfg_path);
  if (error != 0) run.FailOnFile("Creating", msgcfg_path, error);
  DosFile& msgcfg = replacement.file();
  const std::string mboards_path = run.mboards_dir + "MBOARDS.DAT";
  run.mboards_file.Close();
  TakeIoError();
  error = OpenTagFile(run.mboards_file, mboards_path, run.file_mode);
  if (error != 0) run.FailOnFile("Opening", mboards_path, error);

  const int64_t boards = run.mboards_file.RecordCount();
  TakeIoError();
  if (boards <= 0) {
    run.console.SetTextAttribute(kYellowOnBlack);
    run.Print(mboards_path + " Is a ZERO length File!");
    run.Print();
    run.Print("Please Check File and Path.. Remove Empty Dupes and rerun Brontcfg");
    run.Stop(kEmptyBoardFileExitCode);
  }

  run.Print();
  run.ReadSysop();
  run.Show(Colour('3') + "Building MSGCFG.DAT.......\r\n");

  // Every record is written first, so that a Hudson number no board claims holds an unused area
  // and not a gap.
  const QbbsMsgArea unused;
  for (int n = 0; n < kMsgAreaCount; ++n) {
    error = WriteRecordWithRetry(msgcfg, n, unused);
    if (error != 0) run.FailOnFile("Writing", msgcfg_path, error);
  }

  int written = 0;
  for (int64_t i = 0; i < boards; ++i) {
    TagMsgBoard board;
    error = ReadRecordWithRetry(run.mboards_file, i, board);
    if (error != 0) {
      run.Print("Problem Reading MBOARDS.DAT");
      run.Print("Error Number   := " + Decimal(error));
      run.Stop(error);
    }

    const std::string name = MsgBoardName(board.Get(TagMsgBoard::Name));
    // Only written boards count towards the limit. Once it is reached, each further board is
    // skipped here, before its format or path is looked at.
    if (written >= kMsgAreaLimit) {
      // The stored name, colour codes and all, then a colour code that takes the blank after it.
      run.Show(board.Get(TagMsgBoard::Name) + kColourCode + " Would Exceed maximum Message Area Count! Skipping..\r\n");
      ++run.skipped_msg_boards;
      continue;
    }

    run.ReadSysop();
    const QbbsMsgArea area = BuildMsgArea(board, i, run.aka_table, run.status, run.sysop);
    const int number = board.Get(TagMsgBoard::HudsonBoard);
    switch (DecideMsgBoard(board, run.hudson_dir)) {
      case MsgBoardAction::kOtherFormat:
        run.Show(name + kColourCode + "3Is Not a RA Style Board.. Skipping\r\n");
        ++run.skipped_msg_boards;
        break;
      case MsgBoardAction::kPathConflict:
        ReportPathConflict(run, name, board);
        ++run.skipped_msg_boards;
        break;
      case MsgBoardAction::kBoardOutOfRange:
        run.Show(Colour('3') + "Skipping " + name + Colour('3') + " Hudson Board #" + Decimal(number) +
                 " Is Outside 1 To 200!\r\n");
        ++run.skipped_msg_boards;
        break;
      case MsgBoardAction::kWrite:
        run.Show(Colour('3') + "Processing and Writing " + name + Colour('3') + " Board #" + Decimal(number) +
                 "\r\n");
        // Board 1 goes to record 0 and board 200 to record 199. A later board with the same number
        // overwrites the earlier record, and both count as written.
        error = WriteRecordWithRetry(msgcfg, number - 1, area);
        if (error != 0) run.FailOnFile("Writing", msgcfg_path, error);
        ++written;
        break;
    }
  }

  error = CommitReplacement(replacement);
  if (error != 0) run.FailOnFile("Writing", msgcfg_path, error);
  run.mboards_file.Close();
  TakeIoError();
}

}  // namespace bront
