// brontlim: the download limit editor.
#include <cstdio>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/shutdown.h"
#include "services/command_line.h"
#include "limits/limit_editor.h"
#include "help/brontlim_help.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(bront::kBrontlimHelp, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("brontlim %s\n", BRONT_VERSION);
    return 0;
  }
  if (bront::FirstParameterIsUnknownOption(args)) {
    bront::ShowUsageLine(bront::kBrontlimHelp, "brontlim");
    return 1;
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
