// brontcheck: looks over a board before the first caller and says what would
// break a call, without changing a file.
#include <cstdio>
#include <string>
#include <vector>

#include "check/board_check.h"
#include "help/brontcheck_help.h"
#include "platform/terminal.h"

namespace {

constexpr int kUsageExitCode = 2;

int Usage() {
  std::fputs("usage: brontcheck [--json] QBBSDIR TAGDIR\n", stderr);
  return kUsageExitCode;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--help") {
    std::fputs(bront::kBrontcheckHelp, stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::fputs("brontcheck " BRONT_VERSION "\n", stdout);
    return 0;
  }
  bool json = false;
  // Counts in first place only, and is taken off so that just the two folders remain.
  if (!args.empty() && args[0] == "--json") {
    json = true;
    args.erase(args.begin());
  }
  // An unknown option ends here, and so does --json after a folder: "Q --json" has two arguments,
  // but the second starts with "--". A folder with such a name can be given as "./--name".
  if (args.size() != 2 || args[0].rfind("--", 0) == 0 || args[1].rfind("--", 0) == 0) return Usage();

  const bront::check::CheckReport report = bront::check::CheckBoard(args[0], args[1]);
  // Output sent to a file or a pipe gets no colour; the JSON form does not use this flag.
  const bool colour =
      bront::StandardOutputIsTerminal() && bront::TerminalColoursWanted() && !bront::TerminalIsDumb();
  bront::WriteStandardOutput(json ? report.Json() : report.Table(colour));
  return report.ExitCode();
}
