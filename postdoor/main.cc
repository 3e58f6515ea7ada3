// brontupd: the post-door update. Parameters: the door directory (EXITINFO.BBS,
// QUICKCFG.DAT) and the directory of TAG's STATUS.DAT.
#include <cstdio>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/shutdown.h"
#include "postdoor/post_door.h"

namespace {

constexpr const char* kUsage =
    "Usage: brontupd DOOR-DIRECTORY STATUS-DIRECTORY\n"
    "\n"
    "Run after the door. Reads the EXITINFO.BBS the door left in DOOR-DIRECTORY,\n"
    "puts the caller's record back into USERS.BBS (found through QUICKCFG.DAT),\n"
    "carries the caller's credits, debits, posts and downloads into USER.LST and\n"
    "the day totals of the STATUS.DAT in STATUS-DIRECTORY, then deletes\n"
    "EXITINFO.BBS. Directories are DOS paths (C:\\QBBS\\) or host paths (/srv/...).\n"
    "\n"
    "Exit codes:\n"
    "  0    done\n"
    "  201  STATUS.DAT not found          202  USER.LST not found\n"
    "  203  EXITINFO.BBS not found        204  USER.LST locked by another node\n"
    "  205  USER.LST or STATUS.DAT could not be written\n"
    "  206  EXITINFO.BBS too short or unreadable\n"
    "  207  STATUS.DAT locked, too short or unreadable\n"
    "  208  EXITINFO.BBS names no caller record of USER.LST\n"
    "  209  a relative directory, but the current directory is on no drive\n"
    "  210  EXITINFO.BBS's user is not the caller of the USER.LST record it names\n"
    "After 201, 202, 204 to 208 and 210 EXITINFO.BBS is kept: run brontupd again\n"
    "once the problem is fixed.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::fputs("brontupd " BRONT_VERSION "\n", stdout);
    return 0;
  }
  bront::Console& console = bront::Console::Process();
  return bront::RunWithShutdownHandler(console, [&] { return bront::RunPostDoor(args, console); });
}
