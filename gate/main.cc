// brontgate: the host side of a board inside DOSBox. Serves the requests the
// DOS programs BRONTEL.COM and BRONTUPD.COM leave in the gate folder until
// SIGTERM or SIGINT.
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gate/request_service.h"
#include "help/brontgate_help.h"
#include "platform/dos_path.h"

extern char** environ;

namespace bront {
namespace {

struct Options {
  std::string gate;
  std::chrono::seconds time_limit{300};
};

int Usage(const std::string& why) {
  const std::string_view help = kBrontgateHelp;
  std::fprintf(stderr, "brontgate: %s\n%.*s (brontgate --help tells more)\n", why.c_str(),
               static_cast<int>(help.find('\n')), help.data());
  return 1;
}

// The folder brontgate itself was started from: brontel and brontupd stand beside it.
std::string OwnFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string text(path, static_cast<size_t>(n));
  const size_t slash = text.rfind('/');
  return slash == 0 ? "/" : text.substr(0, slash);
}

bool AnyDriveSet() {
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (std::getenv((std::string("BRONT_DRIVE_") + letter).c_str()) != nullptr) return true;
  return false;
}

int Serve(const Options& options) {
  const DriveTable& drives = Drives();
  const std::optional<std::string> host = options.gate.starts_with('/') ? options.gate : drives.DosToHost(options.gate);
  struct stat info{};
  if (!host || stat(host->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "brontgate: the gate folder %s is no folder%s\n", options.gate.c_str(),
                 host ? (" (" + *host + ")").c_str() : " (its drive is not in the drive table)");
    return 2;
  }
  if (access(host->c_str(), W_OK | X_OK) != 0) {
    // The gate removes each request it takes and writes its replies there.
    std::fprintf(stderr, "brontgate: the gate folder %s cannot be written: %s\n", host->c_str(), std::strerror(errno));
    return 2;
  }
  if (!AnyDriveSet())
    std::fprintf(stderr, "brontgate: no BRONT_DRIVE_x is set: drive C: is the host root /\n");

  // SIGTERM and SIGINT are read from a descriptor, so that the service ends
  // between requests and answers the programs still running.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  const int stop_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC);
  if (stop_fd < 0) {
    std::perror("brontgate: signalfd");
    return 2;
  }

  GateSettings settings;
  settings.folder = *host;
  settings.program_folder = OwnFolder();
  settings.time_limit = options.time_limit;
  for (char** e = environ; *e != nullptr; ++e) settings.environment.emplace_back(*e);
  std::fprintf(stderr, "brontgate: serving %s, running brontel and brontupd from %s, time limit %lld s\n",
               host->c_str(), settings.program_folder.c_str(), static_cast<long long>(options.time_limit.count()));
  RequestService service(settings, drives, nullptr);
  service.Serve(stop_fd);
  std::fprintf(stderr, "brontgate: stopped\n");
  close(stop_fd);
  return 0;
}

int Run(const std::vector<std::string>& args) {
  Options options;
  bool have_gate = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      std::fputs(kBrontgateHelp, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::fputs("brontgate " BRONT_VERSION "\n", stdout);
      return 0;
    }
    if (arg == "--limit") {
      long long seconds = 0;
      const std::string value = i + 1 < args.size() ? args[++i] : "";
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() || seconds < 1 || seconds > 86400)
        return Usage("--limit takes a number of seconds from 1 to 86400");
      options.time_limit = std::chrono::seconds(seconds);
    } else if (arg.starts_with("--")) {
      return Usage("unknown option " + arg);
    } else if (!have_gate) {
      options.gate = arg;
      have_gate = true;
    } else {
      return Usage("one gate folder only");
    }
  }
  if (!have_gate) return Usage("the gate folder is missing");
  return Serve(options);
}

}  // namespace
}  // namespace bront

int main(int argc, char** argv) { return bront::Run(std::vector<std::string>(argv + 1, argv + argc)); }
