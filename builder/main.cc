// brontcfg: turns a TAG board's configuration into the QuickBBS 2.75 files
// the Blue Wave door reads.
#include <cstdio>
#include <string>
#include <vector>

#include "builder/config_builder.h"
#include "display/console.h"
#include "display/shutdown.h"

namespace {

constexpr const char kHelp[] =
    "Usage: brontcfg [STATUS-DIR [HUDSON-DIR [SWITCHES]]]\n"
    "\n"
    "Run in the directory where the door's QuickBBS files are to live. Builds\n"
    "QUICKCFG.DAT, MSGCFG.DAT, FILECFG.DAT with a FILES.BBS per file area,\n"
    "LIMITS.CTL, and USERS.BBS/ALIAS.BBS in the Hudson message base directory.\n"
    "\n"
    "  STATUS-DIR  directory of TAG's STATUS.DAT (asked for when missing or wrong)\n"
    "  HUDSON-DIR  directory of the Hudson message base, holding MSGINFO.BBS\n"
    "              (asked for when missing or wrong)\n"
    "  SWITCHES    containing NOFILES (any case): no FILES.BBS is written\n"
    "\n"
    "Directories are DOS paths (C:\\TAG\\) or host paths starting with '/',\n"
    "taken through the drive table (BRONT_DRIVE_A .. BRONT_DRIVE_Z).\n"
    "\n"
    "Exit codes: 0 done; 3 MBOARDS.DAT has no records; 200 SilverXpress is\n"
    "installed here; 205 the current directory is on no drive of the drive\n"
    "table; 211 Ctrl-Break or end of input at a question; otherwise the DOS\n"
    "error number of a file that could not be opened, read or written.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::fputs("brontcfg " BRONT_VERSION "\n", stdout);
    return 0;
  }
  bront::Console& console = bront::Console::Process();
  return bront::RunWithShutdownHandler(console, [&] { return bront::RunConfigBuilder(args, console); });
}
