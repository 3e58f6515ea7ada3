// A stand-in for the offline-mail door, for demonstrations and tests: it
// changes the caller's EXITINFO.BBS as a door does after a session (messages
// posted, files and kilobytes downloaded, credits spent).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/exit_info.h"
#include "help/brontdoor-standin_help.h"
#include "formats/qbbs_user.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/io_error.h"
#include "services/record_io.h"
#include "services/text.h"

namespace bront {
namespace {

constexpr char kUsage[] =
    "Usage: brontdoor-standin EXITINFO [--posts N] [--downloads N] [--kilobytes N] [--credits N]\n"
    "Adds the numbers (which may be negative) to the caller's counters in EXITINFO,\n"
    "a DOS path or a host path, as the door does when the caller leaves it.\n";

// Every delta starts at zero, so a counter whose option is not given is written back with its own
// value.
struct Changes {
  long long posts = 0, downloads = 0, kilobytes = 0, credits = 0;
};

// The sum is formed as long long and then reduced modulo 65536: 100 with -30 gives 70, while 5
// with -30 gives 65511.
uint16_t Add(uint16_t value, long long delta) { return static_cast<uint16_t>(value + delta); }

int Run(int argc, char** argv) {
  std::string path;
  Changes changes;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Points at the delta the option fills, or is null when the argument is no counter option, so
    // one branch below can parse for all four.
    long long* target = arg == "--posts"       ? &changes.posts
                        : arg == "--downloads" ? &changes.downloads
                        : arg == "--kilobytes" ? &changes.kilobytes
                        : arg == "--credits"   ? &changes.credits
                                               : nullptr;
    // Help and version act when the loop reaches them: a bad argument standing earlier ends the
    // run with 2 first, and later arguments are not looked at.
    if (arg == "--help") {
      std::fputs(kBrontdoor_standinHelp, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::fputs("brontdoor-standin " BRONT_VERSION "\n", stdout);
      return 0;
    }
    if (target != nullptr) {
      // The bounds test comes first so that argv[i + 1] is read only when it exists. The value may
      // begin with a minus, as in "--posts -5", and a repeated option replaces the earlier number.
      if (i + 1 >= argc || !ParseDecimal(argv[i + 1], target)) {
        std::fprintf(stderr, "brontdoor-standin: %s needs a number\n%s", argv[i], kUsage);
        return 2;
      }
      // Steps over the number just parsed; otherwise the 3 of "--posts 3" would be taken for the
      // path on the next turn.
      ++i;
    } else if (path.empty() && !arg.starts_with("--")) {
      path = DosFormOfArgument(arg);
    } else {
      std::fprintf(stderr, "brontdoor-standin: unexpected argument '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (path.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  DosFile file(ExitInfo::kSize);
  ExitInfo info;
  // Opening for read and write at once means a file that cannot be opened for writing ends the run
  // before any change. The read is tried only after a successful open.
  if (!file.Open(path, file_mode::kReadWrite) || !ReadRecordAt(file, 0, info)) {
    int error = TakeIoError();
    std::fprintf(stderr, "brontdoor-standin: cannot read %s: %s\n", path.c_str(), DosErrorText(error).c_str());
    return 1;
  }
  QbbsUser user = ExitUser(info);
  user.Set(QbbsUser::MsgsPosted, Add(user.Get(QbbsUser::MsgsPosted), changes.posts));
  user.Set(QbbsUser::DownloadCount, Add(user.Get(QbbsUser::DownloadCount), changes.downloads));
  // The same kilobytes go into two counters, the running total and the day's, so both must be
  // changed together.
  user.Set(QbbsUser::DownloadKTotal, Add(user.Get(QbbsUser::DownloadKTotal), changes.kilobytes));
  user.Set(QbbsUser::TodayK, Add(user.Get(QbbsUser::TodayK), changes.kilobytes));
  user.Set(QbbsUser::Credit, Add(user.Get(QbbsUser::Credit), changes.credits));
  // Has to come before the write below, which stores info and not user.
  SetExitUser(info, user);
  // A failed close counts as a failed write, so the success line is printed only after both have
  // worked.
  if (!WriteRecordAt(file, 0, info) || !file.Close()) {
    int error = TakeIoError();
    std::fprintf(stderr, "brontdoor-standin: cannot write %s: %s\n", path.c_str(), DosErrorText(error).c_str());
    return 1;
  }
  // Shows the deltas asked for, with their signs, not the resulting counters; an option left out
  // appears as +0.
  std::printf("Door session: %+lld posts, %+lld downloads, %+lld K, %+lld credits\n", changes.posts,
              changes.downloads, changes.kilobytes, changes.credits);
  return 0;
}

}  // namespace
}  // namespace bront

int main(int argc, char** argv) { return bront::Run(argc, argv); }
