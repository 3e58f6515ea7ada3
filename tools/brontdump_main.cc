// brontdump: shows the records of TAG's and QuickBBS's files field by field.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/dump_tables.h"
#include "tools/file_dump.h"
#include "help/brontdump_help.h"

namespace {

// Gives back exit status 1, so that main can report and leave in one statement.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "brontdump: %s\n(brontdump --help tells more)\n", problem.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bront::DumpOptions options;
  std::vector<std::string> files;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone - and an empty argument count as file names. After -- everything does, so a file
    // called --json can still be named.
    if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help") {
      std::fputs(bront::kBrontdumpHelp, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("brontdump %s\n", BRONT_VERSION);
      return 0;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--show-passwords") {
      options.show_passwords = true;
    } else if (arg == "--as") {
      if (i + 1 >= args.size()) return Usage("--as needs a TYPE");
      // The next argument is taken whatever it looks like, so --as --json is refused as an unknown
      // TYPE.
      options.as_type = args[++i];
      if (bront::LayoutForType(options.as_type) == nullptr) return Usage("unknown TYPE " + options.as_type);
    } else if (arg == "--record") {
      if (i + 1 >= args.size()) return Usage("--record needs a number");
      const std::string& text = args[++i];
      char* end = nullptr;
      long long n = std::strtoll(text.c_str(), &end, 10);
      // strtoll stops at the first character it cannot use, so 12x leaves end at the x and is
      // refused. Empty text would leave end at the terminator and pass as 0, hence its own test.
      if (text.empty() || *end != '\0' || n < 0) return Usage("--record needs a number 0 or above");
      options.record = n;
    } else {
      return Usage("unknown option " + arg);
    }
  }
  if (files.empty()) return Usage("no FILE named");
  return bront::DumpFiles(files, options, std::cout, std::cerr);
}
