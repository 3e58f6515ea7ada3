/*
 * Judges the first argument by its spelling alone, and prints a one-line usage hint cut from the
 * top of the help text.
 */
#include "services/command_line.h"

#include <cstdio>

namespace bront {

bool FirstParameterIsUnknownOption(const std::vector<std::string>& args) {
  if (args.empty() || args[0].rfind("--", 0) != 0) return false;
  return args[0] != "--help" && args[0] != "--version";
}

void ShowUsageLine(std::string_view help, std::string_view program) {
  const std::string_view usage = help.substr(0, help.find('\n'));
  // A string_view need not end in NUL, so each is printed with its length as precision.
  std::fprintf(stderr, "%.*s (%.*s --help tells more)\n", static_cast<int>(usage.size()), usage.data(),
               static_cast<int>(program.size()), program.data());
}

}  // namespace bront
