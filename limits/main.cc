// brontlim: the download limit editor.
#include <cstdio>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/shutdown.h"
#include "limits/limit_editor.h"

namespace {

constexpr const char* kHelp =
    "Usage: brontlim\n"
    "\n"
    "Sets the daily download limit, in kilobytes, of ranges of TAG security\n"
    "levels in SLK.DAT in the current directory (the door's QuickBBS directory).\n"
    "Brontcfg turns the table into LIMITS.CTL and brontel hands the caller's\n"
    "limit to the door.\n"
    "\n"
    "For each range it asks three questions: the lower level, the upper level\n"
    "and the limit (0 - 32767; a level range outside 0 - 255, a reversed range\n"
    "or a limit of 0 changes nothing). Numbers may be decimal or hexadecimal\n"
    "with a leading $. Answer 0 and 0 for the two levels (the limit asked after\n"
    "them does not matter) to end: only then is SLK.DAT written (created, with\n"
    "850 for every level not set, when missing). A script gives three lines a\n"
    "range and ends with 0, 0 and 0: printf '10\\n99\\n1500\\n0\\n0\\n0\\n' | brontlim\n"
    "Input that ends before that, or Ctrl-C, leaves SLK.DAT as it was.\n"
    "\n"
    "The answers may come from a terminal or, one per line, from a pipe.\n"
    "The current directory is seen through the drive table: BRONT_DRIVE_C\n"
    "(likewise A to Z) names the host folder of drive C:.\n"
    "\n"
    "Exit codes:\n"
    "  0    SLK.DAT written\n"
    "  1    wrong command line\n"
    "  3    no BRONT_DRIVE_x folder holds the current directory\n"
    "  2-150  the DOS error number of a failed file operation on SLK.DAT\n"
    "       (2 not found, 5 access denied or locked by another node,\n"
    "       100 read error, 101 write error or disk full, 150 read-only)\n"
    "  211  ended by Ctrl-C or by the end of input (SLK.DAT unchanged)\n"
    "\n"
    "Options: --help, --version\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("brontlim %s\n", BRONT_VERSION);
    return 0;
  }
  if (!args.empty()) {
    std::fprintf(stderr, "brontlim takes no parameters (brontlim --help tells more).\n");
    return 1;
  }
  // The shutdown handler is not part of the original editor's start-up; it is
  // used here so that Ctrl-C and every other end give the terminal back as it was.
  bront::Console& console = bront::Console::Process();
  return bront::RunWithShutdownHandler(console, [&console] { return bront::RunLimitEditor(console); });
}
