// What the programs' main functions share about their command lines.
#ifndef BRONT_SERVICES_COMMAND_LINE_H_
#define BRONT_SERVICES_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace bront {

// The exit code of a command line a program cannot take.
inline constexpr int kWrongCommandLineExitCode = 203;

// True when the first parameter looks like an option ("--hlep") and is none
// of the two every program takes (--help, --version): a slip, not a folder.
bool FirstParameterIsUnknownOption(const std::vector<std::string>& args);

// Writes the usage line of `help` (its first line) on standard error, with a
// pointer to --help.
void ShowUsageLine(std::string_view help, std::string_view program);

}  // namespace bront

#endif  // BRONT_SERVICES_COMMAND_LINE_H_
