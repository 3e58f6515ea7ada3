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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gate/line_service.h"
#include "gate/request_service.h"
#include "help/brontgate_help.h"
#include "platform/dos_path.h"

extern char** environ;

namespace bront {
namespace {

struct Options {
  std::string gate;
  // Five minutes unless --limit says otherwise.
  std::chrono::seconds time_limit{300};
  std::optional<LineServiceOptions> lines;  // --telnet and --dosbox given
};

// Prints the reason and the first line of the help only, its length being the position of the
// first newline. The result 1 is the exit status for wrong arguments, so Run can return it
// directly; Serve uses 2 for a failed start.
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
  // readlink adds no terminating NUL, so the text is built from the returned length.
  if (n <= 0) return ".";
  const std::string text(path, static_cast<size_t>(n));
  const size_t slash = text.rfind('/');
  // For /opt/bront/brontgate this gives /opt/bront. A program directly in the root has its slash
  // at 0, where substr would give an empty name.
  return slash == 0 ? "/" : text.substr(0, slash);
}

bool AnyDriveSet() {
  // A variable that is set but empty counts as set.
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (std::getenv((std::string("BRONT_DRIVE_") + letter).c_str()) != nullptr) return true;
  return false;
}

int Serve(const Options& options) {
  const DriveTable& drives = Drives();
  // A name starting with '/' is a host path as it stands; others are DOS paths and go through the
  // drive table, which may not know the drive. `host` is empty then, and the message below says
  // so.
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
  // Has to come before the line service starts its thread, since a new thread inherits the signal
  // mask. With the signals unblocked there, SIGTERM could be delivered to that thread and kill the
  // process instead of showing up on stop_fd.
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
  // The environment is copied once, at the start, as NAME=VALUE entries.
  for (char** e = environ; *e != nullptr; ++e) settings.environment.emplace_back(*e);
  std::fprintf(stderr, "brontgate: serving %s, running brontel and brontupd from %s, time limit %lld s\n",
               host->c_str(), settings.program_folder.c_str(), static_cast<long long>(options.time_limit.count()));
  // Stays null without line options; the request service is then given a null pointer.
  std::unique_ptr<LineService> lines;
  if (options.lines) {
    lines = std::make_unique<LineService>(*options.lines, [](const std::string& line) {
      std::fprintf(stderr, "brontgate: %s\n", line.c_str());
    });
    std::string error;
    // Open comes before the messages below because only then are the real ports known: with
    // --telnet 0 the kernel has picked one. A failure ends brontgate before any request is served.
    if (!lines->Open(&error)) {
      std::fprintf(stderr, "brontgate: the line service cannot start: %s\n", error.c_str());
      return 2;
    }
    std::fprintf(stderr, "brontgate: telnet callers on port %d\n", lines->telnet_port());
    for (const NodeLine& node : options.lines->nodes) {
      const bool modem = node.kind == NodeLine::Kind::kModem;
      // A modem's port is the one the gate will dial, so it comes from the options; a nullmodem's
      // is one the gate listens on, so the service is asked for it.
      std::fprintf(stderr, "brontgate: node %d: %s port %d\n", node.node,
                   modem ? "calls DOSBox's modem on 127.0.0.1" : "waits for DOSBox's nullmodem on 127.0.0.1",
                   modem ? node.port : lines->nullmodem_port(node.node));
    }
    lines->Start();
  }
  RequestService service(settings, drives, lines.get());
  // Runs until a stop signal can be read from stop_fd. The request service holds only a plain
  // pointer to `lines`, so the line service is ended after this returns, which hangs up the
  // callers still there.
  service.Serve(stop_fd);
  lines.reset();
  std::fprintf(stderr, "brontgate: stopped\n");
  close(stop_fd);
  return 0;
}

// Reads the arguments from left to right and stops at the first one that settles the outcome:
// "--limit 0 --help" is a usage error, while "--help --limit 0" prints the help.
int Run(const std::vector<std::string>& args) {
  Options options;
  bool have_gate = false;
  bool telnet_given = false;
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
      // A missing value becomes an empty string, which the check below refuses; the ++i keeps a
      // value that is there from being read as the next argument.
      const std::string value = i + 1 < args.size() ? args[++i] : "";
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      // from_chars stops at the first character that is no digit, so "30s" gives 30 with `end` at
      // the 's'. Only a value used up to its end is accepted.
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() || seconds < 1 || seconds > 86400)
        return Usage("--limit takes a number of seconds from 1 to 86400");
      options.time_limit = std::chrono::seconds(seconds);
    } else if (arg == "--telnet" || arg == "--dosbox" || arg == "--callers") {
      const std::string value = i + 1 < args.size() ? args[++i] : "";
      // Any of the three options creates the line settings, even --callers alone; the check after
      // the loop then asks for the others.
      if (!options.lines) options.lines.emplace();
      int number = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
      // Worked out for all three options but not used for --dosbox, whose "1:5001" is no plain
      // number and goes to ParseNodeLine.
      const bool is_number = !value.empty() && ec == std::errc() && end == value.data() + value.size();
      if (arg == "--dosbox") {
        std::string error;
        const std::optional<NodeLine> node = ParseNodeLine(value, &error);
        if (!node) return Usage(error);
        options.lines->nodes.push_back(*node);
      } else if (arg == "--telnet") {
        if (!is_number || number < 0 || number > 65535) return Usage("--telnet takes a TCP port from 0 to 65535");
        options.lines->telnet_port = number;
        telnet_given = true;
      } else {
        // 0 is refused because in the settings it means one caller per node, which is what leaving
        // the option out gives.
        if (!is_number || number < 1 || number > 255) return Usage("--callers takes a number from 1 to 255");
        options.lines->max_callers = number;
      }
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
  // Checked after the loop, so the options may come in any order. --telnet has its own flag
  // because port 0 is a valid choice and cannot stand for "not given".
  if (options.lines && (!telnet_given || options.lines->nodes.empty()))
    return Usage("the line service needs --telnet PORT and at least one --dosbox NODE:PORT");
  return Serve(options);
}

}  // namespace
}  // namespace bront

int main(int argc, char** argv) { return bront::Run(std::vector<std::string>(argv + 1, argv + argc)); }
