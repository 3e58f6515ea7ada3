// brontcfg: turns a TAG board's configuration into the QuickBBS 2.75 files
// the Blue Wave door reads.
#include <cstdio>
#include <string>
#include <vector>

#include "builder/config_builder.h"
#include "display/console.h"
#include "display/shutdown.h"
#include "help/brontcfg_help.h"
#include "services/command_line.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Both options count only as the first argument and are answered before the console object is
  // fetched, with their text going plainly to stdout.
  if (!args.empty() && args[0] == "--help") {
    std::fputs(bront::kBrontcfgHelp, stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::fputs("brontcfg " BRONT_VERSION "\n", stdout);
    return 0;
  }
  if (bront::FirstParameterIsUnknownOption(args)) {
    bront::ShowUsageLine(bront::kBrontcfgHelp, "brontcfg");
    return bront::kWrongCommandLineExitCode;
  }
  // The shutdown handler and the builder work on the same console; the lambda borrows args, which
  // outlives the call.
  bront::Console& console = bront::Console::Process();
  return bront::RunWithShutdownHandler(console, [&] { return bront::RunConfigBuilder(args, console); });
}
