// The door file writer: with everything brontel has read, it writes
// EXITINFO.BBS, brings the caller's ALIAS.BBS and USERS.BBS entries up to
// date (in place, or by rebuilding both files) and writes DORINFOn.DEF.
#ifndef BRONT_DOORPREP_DOOR_FILES_H_
#define BRONT_DOORPREP_DOOR_FILES_H_

#include "doorprep/door_parameters.h"
#include "formats/quick_cfg.h"
#include "formats/slk_table.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"

namespace bront {

class Clock;
class Console;

// What the driver has read for the call.
struct DoorCall {
  DoorParameters params;
  TagStatus status;
  TagUser caller;  // record params.record_number of USER.LST
  QuickCfg config;
  SlkTable limits;
  bool limits_read = false;
};

// Runs the writer; texts go to the caller on params.com_port. Returns the
// exit code: 0 when every file was written, 1 when USER.LST cannot be
// located, 3 when it cannot be opened, 5 when a file could not be written
// (after its retries; the files are named on the local screen).
int WriteDoorFiles(const DoorCall& call, Console& console, const Clock& clock);

}  // namespace bront

#endif  // BRONT_DOORPREP_DOOR_FILES_H_
