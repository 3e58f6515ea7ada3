// brontel: prepares the QuickBBS files of one caller for the Blue Wave door.
#include <cstdio>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/shutdown.h"
#include "doorprep/door_prep.h"
#include "platform/clock.h"

namespace {

constexpr const char* kUsage =
    "Usage: brontel RATE MINUTES RECORD WORD WORD GRAPHICS PORT SPEED QBBSDIR TAGDIR OPTIONS\n"
    "Prepares EXITINFO.BBS, USERS.BBS, ALIAS.BBS and DORINFOn.DEF for the Blue Wave door.\n"
    "  RATE      connect rate as shown in DORINFOn.DEF\n"
    "  MINUTES   minutes the caller may stay\n"
    "  RECORD    the caller's record number in USER.LST\n"
    "  WORD      two words, not used\n"
    "  GRAPHICS  0 for plain text, anything else for colour\n"
    "  PORT      serial port 1 to 4, 0 for a local call\n"
    "  SPEED     connect speed (12, 24, 48, 96, 14 stand for 1200 .. 14400)\n"
    "  QBBSDIR   directory of QUICKCFG.DAT, SLK.DAT and the door files\n"
    "  TAGDIR    directory of STATUS.DAT\n"
    "  OPTIONS   NOOUT leaves the caller summary out\n"
    "Exit codes: 0 done, 1 QUICKCFG.DAT missing or USER.LST not found, 2 STATUS.DAT\n"
    "missing, 3 STATUS.DAT or USER.LST unreadable, 4 current directory on no drive\n"
    "(set BRONT_DRIVE_x), 5 a door file could not be written, 200 SilverXpress found,\n"
    "203 SPEED is not a number.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::fputs("brontel 4.1\n", stdout);
    return 0;
  }
  bront::Console& console = bront::Console::Process();
  bront::SystemClock clock;
  return bront::RunWithShutdownHandler(console, [&] { return bront::RunDoorPrep(args, console, clock); });
}
