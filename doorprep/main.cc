// brontel: prepares the QuickBBS files of one caller for the Blue Wave door.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "display/console.h"
#include "display/shutdown.h"
#include "doorprep/door_prep.h"
#include "platform/clock.h"
#include "help/brontel_help.h"
#include "services/command_line.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(bront::kBrontelHelp, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::fputs("brontel 4.1\n", stdout);
    return 0;
  }
  if (bront::FirstParameterIsUnknownOption(args)) {
    bront::ShowUsageLine(bront::kBrontelHelp, "brontel");
    return bront::kWrongCommandLineExitCode;
  }
  if (args.empty()) {
    // Without parameters the run ends with its usual exit code; the sysop who
    // tried the program by hand is told what it takes.
    bront::ShowUsageLine(bront::kBrontelHelp, "brontel");
  }
  bront::Console& console = bront::Console::Process();
  bront::SystemClock clock;
  return bront::RunWithShutdownHandler(console, [&] { return bront::RunDoorPrep(args, console, clock); });
}
