// MSGCFG.DAT: one QuickBBS message area for each TAG message board stored in
// the Hudson message base, at the board's Hudson board number.
#ifndef BRONT_BUILDER_MESSAGE_AREAS_H_
#define BRONT_BUILDER_MESSAGE_AREAS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/encodings.h"
#include "formats/qbbs_msg_area.h"
#include "formats/quick_cfg.h"
#include "formats/tag_boards.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"

namespace bront {

struct BuildRun;

// At most this many areas are written; the 200th convertible board is skipped.
inline constexpr int kMsgAreaLimit = 199;

inline constexpr std::string_view kEmptyMsgBoardName = "EMPTY MESSAGE BASE NAME!";

// The QuickBBS area type of TAG board kind `kind`; record 0 is always type 2.
uint8_t AreaTypeOf(int64_t record, uint8_t kind);
// The kinds byte: 1 for area type 2, else from KindsCode; a KindsOverride of
// 1 or 2 makes it 1.
uint8_t KindsOf(uint8_t area_type, uint8_t kinds_code, uint8_t kinds_override);
// The board's name as shown and converted: the stored name, or
// kEmptyMsgBoardName when nothing of it is visible once colour codes are gone.
std::string MsgBoardName(std::string_view stored_name);

// The area record of board `record` (148 bytes from zeros). The address
// number is the first of AkaTable entries 1..10 equal to the board's address;
// a board found there without an origin line gets the system name as one.
QbbsMsgArea BuildMsgArea(const TagMsgBoard& board, int64_t record, const std::array<NetAddress, kAkaCount>& aka,
                         const TagStatus& status, const TagUser& sysop);

enum class MsgBoardAction {
  kOtherFormat,      // not stored in the Hudson format: noted and skipped
  kPathConflict,     // Hudson format in another directory: reported and skipped
  kBoardOutOfRange,  // HudsonBoard outside 1..200: reported and skipped
  kWrite,            // written at record HudsonBoard - 1
};
MsgBoardAction DecideMsgBoard(const TagMsgBoard& board, std::string_view hudson_dir);

// The build: 200 zero records, then each board of MBOARDS.DAT in order.
// MBOARDS.DAT without records ends the run with code 3; a board record that
// cannot be read ends it with the DOS error.
void BuildMessageAreas(BuildRun& run);

}  // namespace bront

#endif  // BRONT_BUILDER_MESSAGE_AREAS_H_
