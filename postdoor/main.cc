// brontupd: the post-door update. Parameters: the door directory (EXITINFO.BBS,
// QUICKCFG.DAT) and the directory of TAG's STATUS.DAT.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "display/console.h"
#include "display/shutdown.h"
#include "postdoor/post_door.h"
#include "help/brontupd_help.h"
#include "services/command_line.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--help") {
    std::fputs(bront::kBrontupdHelp, stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::fputs("brontupd " BRONT_VERSION "\n", stdout);
    return 0;
  }
  if (bront::FirstParameterIsUnknownOption(args)) {
    bront::ShowUsageLine(bront::kBrontupdHelp, "brontupd");
    return bront::kWrongCommandLineExitCode;
  }
  if (args.empty()) {
    // Without parameters the run ends with its usual exit code; the sysop who
    // tried the program by hand is told what it takes.
    bront::ShowUsageLine(bront::kBrontupdHelp, "brontupd");
  }
  bront::Console& console = bront::Console::Process();
  return bront::RunWithShutdownHandler(console, [&] { return bront::RunPostDoor(args, console); });
}
