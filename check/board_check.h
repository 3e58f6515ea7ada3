// The board check: everything a call needs, looked at before the first
// caller, without changing a file of the board. It sees the board as the
// programs do (the same drive table, the same search for TAG's files, the
// same decisions about areas) and says for each thing OK, WARN or FAIL.
#ifndef BRONT_CHECK_BOARD_CHECK_H_
#define BRONT_CHECK_BOARD_CHECK_H_

#include <string>

#include "check/check_report.h"

namespace bront::check {

// `qbbs_arg` and `tag_arg` as brontupd takes them: the door's QuickBBS
// folder and the folder of STATUS.DAT (DOS paths, relative ones from the
// current directory, or host paths starting with "/").
CheckReport CheckBoard(const std::string& qbbs_arg, const std::string& tag_arg);

}  // namespace bront::check

#endif  // BRONT_CHECK_BOARD_CHECK_H_
