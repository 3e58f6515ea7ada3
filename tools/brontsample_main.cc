// brontsample: writes a complete sample TAG board into a folder that stands for drive C:.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/sample_board.h"
#include "tools/sample_folder.h"
#include "help/brontsample_help.h"

namespace {

// Takes a decimal number from low to high, both included, with nothing behind it: 50 passes, 50k
// does not. *value is written on success alone.
bool ParseCount(const std::string& text, long long low, long long high, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

int Usage(const std::string& problem) {
  std::fprintf(stderr, "brontsample: %s\n(brontsample --help tells more)\n", problem.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bront::SampleBoardOptions options;
  std::string folder;
  bool replace = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      std::fputs(bront::kBrontsampleHelp, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("brontsample %s\n", BRONT_VERSION);
      return 0;
    }
    // These four options share the fetch of their number; the seed leaves early because its range
    // is wider than that of the counts.
    if (arg == "--users" || arg == "--file-areas" || arg == "--files-per-area" || arg == "--seed") {
      if (i + 1 >= args.size()) return Usage(arg + " needs a number");
      const std::string& text = args[++i];
      long long value = 0;
      if (arg == "--seed") {
        // The upper limit is the greatest long long, so the conversion to uint64_t keeps the value
        // as it is.
        if (!ParseCount(text, 0, 9223372036854775807LL, &value)) return Usage("--seed needs a number 0 or above");
        options.seed = static_cast<uint64_t>(value);
        continue;
      }
      if (!ParseCount(text, 0, 1000000000LL, &value)) return Usage(arg + " needs a number 0 or above");
      // The limit of 1000000000 fits a 32-bit int, so the cast loses nothing.
      int n = static_cast<int>(value);
      if (arg == "--users") options.users = n;
      else if (arg == "--file-areas") options.file_areas = n;
      else options.files_per_area = n;
      continue;
    }
    if (arg == "--replace") {
      replace = true;
      continue;
    }
    // A lone - is not an option and falls through as the folder's name.
    if (arg.size() > 1 && arg[0] == '-') return Usage("unknown option " + arg);
    if (!folder.empty()) return Usage("only one FOLDER, please");
    folder = arg;
  }
  if (folder.empty()) return Usage("FOLDER is missing");
  // An empty text means no objection, here and for the folder below. What is refused up to that
  // point ends with status 1, a failure while making or writing the board with status 2.
  if (std::string wrong = bront::CheckSampleOptions(options); !wrong.empty()) return Usage(wrong);

  std::vector<std::string> earlier;
  if (std::string refused = bront::CheckSampleFolder(folder, replace, &earlier); !refused.empty()) {
    std::fprintf(stderr, "brontsample: %s\n", refused.c_str());
    return 1;
  }

  // The marker goes first, listing what was there and what is to come, so that
  // a board left half written can still be written over with --replace.
  std::vector<std::string> planned = bront::SampleBoardPaths(options);
  // With A and B there earlier and B and C planned, the list becomes A, B, C: B is not added
  // twice.
  std::vector<std::string> both = earlier;
  for (const std::string& path : planned) {
    if (std::find(both.begin(), both.end(), path) == both.end()) both.push_back(path);
  }
  bront::SampleBoardSummary summary;
  std::string error;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "brontsample: %s: cannot make the folder: %s\n", folder.c_str(), ec.message().c_str());
    return 2;
  }
  // The || starts on the board only once the marker has been written; a failed marker ends the run
  // before that.
  if (!bront::WriteSampleMarker(folder, both, &error) || !bront::WriteSampleBoard(folder, options, &summary, &error)) {
    std::fprintf(stderr, "brontsample: %s\n", error.c_str());
    return 2;
  }
  // Leftovers go only after the new board is written, while the marker still names both sets. Were
  // the short list written first, a stop in between would leave old files that the marker no
  // longer names.
  bront::RemoveLeftovers(folder, earlier, planned);
  if (!bront::WriteSampleMarker(folder, planned, &error)) {
    std::fprintf(stderr, "brontsample: %s\n", error.c_str());
    return 2;
  }
  std::printf("Sample board written to %s (drive C:)\n", folder.c_str());
  std::printf("  %d users, %d message boards, %d file areas, %lld file entries\n", summary.users,
              summary.message_boards, summary.file_areas, static_cast<long long>(summary.file_entries));
  std::printf("  TAG files in C:\\TAG\\, Hudson base in C:\\TAG\\MSGS\\, door directory C:\\QBBS\\\n");
  return 0;
}
