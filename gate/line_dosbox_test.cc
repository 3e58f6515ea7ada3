// brontgate's line service with a real board in a headless DOSBox: a telnet
// caller meets the board's batch, then brontel through the lent line, then
// the batch again.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing_temp_folder.h"
#include "tests/support/background_process.h"
#include "tests/support/program_run.h"

namespace bront {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Waits until `predicate` holds, up to `seconds`.
template <typename Predicate>
bool WaitFor(Predicate predicate, int seconds) {
  const auto end = steady_clock::now() + std::chrono::seconds(seconds);
  while (steady_clock::now() < end) {
    if (predicate()) return true;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return predicate();
}

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// A brontel process works in `folder` now.
bool BrontelRunsIn(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::error_code ignored;
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", ignored);
    const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", ignored);
    if (exe.filename() == "brontel" && cwd == folder) return true;
  }
  return false;
}

// The caller: a telnet connection whose data (options dropped, IAC IAC as
// 0xFF) is collected as it comes.
class Caller {
 public:
  explicit Caller(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Caller() { HangUp(); }
  bool connected() const { return connected_; }
  // The data so far, once `wanted` is in it (or after `seconds`).
  const std::string& ReadUntil(const std::string& wanted, int seconds) {
    const auto end = steady_clock::now() + std::chrono::seconds(seconds);
    while (fd_ >= 0 && data_.find(wanted) == std::string::npos && steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[1024];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) Take(buffer[i]);
    }
    return data_;
  }
  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  void Take(char c) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (after_iac_) {
      after_iac_ = false;
      if (c == '\xff') data_ += c;
      else skip_ = (c >= '\xfb' && c <= '\xfe') ? 1 : 0;  // WILL/WONT/DO/DONT and its option
      return;
    }
    if (c == '\xff') after_iac_ = true;
    else data_ += c;
  }
  int fd_ = -1;
  bool connected_ = false;
  bool after_iac_ = false;
  int skip_ = 0;
  std::string data_;
};

// The board's batch: answer the call, greet, run BRONTEL for COM1, say
// goodbye, wait for the caller to hang up; RESULT.TXT tells what it saw.
constexpr char kBoardBatch[] =
    "@echo off\r\n"
    "set BRONTGATE=C:\\GATE\r\n"
    "set BRONTNODE=1\r\n"
    "C:\\LINEWAIT A\r\n"
    "if errorlevel 1 goto nocall\r\n"
    "echo BEFORE-BRONTEL > COM1\r\n"
    "cd \\QBBS\r\n"
    "C:\\BRONTEL 38400 60 2 X X 1 1 96 C:\\QBBS\\ C:\\TAG\\ NONE\r\n"
    "if errorlevel 1 echo BRONTEL-FAILED> C:\\RESULT.TXT\r\n"
    "echo AFTER-BRONTEL > COM1\r\n"
    "C:\\LINEWAIT D\r\n"
    "if errorlevel 1 echo CARRIER-KEPT>> C:\\RESULT.TXT\r\n"
    "echo DONE>> C:\\RESULT.TXT\r\n"
    "goto end\r\n"
    ":nocall\r\n"
    "echo NO-CALL> C:\\RESULT.TXT\r\n"
    ":end\r\n";

class LineServiceInDosbox : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("command -v dosbox >/dev/null"), 0)
        << "dosbox is not installed: bash scripts/install-deps installs it";
    board_ = folder_.Host("board");
    test::RunOptions sample;
    sample.args = {"--users", "10", board_};
    ASSERT_EQ(test::RunProgram("brontsample", sample).exit_code, 0);
    test::RunOptions config;
    config.args = {"C:\\TAG\\", "C:\\TAG\\MSGS\\"};
    config.cwd = board_ + "/QBBS";
    config.environment = {"BRONT_DRIVE_C=" + board_};
    ASSERT_EQ(test::RunProgram("brontcfg", config).exit_code, 0);
    std::filesystem::create_directory(board_ + "/GATE");
    const std::string dos = test::ProgramPath("../dos/");
    std::filesystem::copy_file(dos + "BRONTEL.COM", board_ + "/BRONTEL.COM");
    std::filesystem::copy_file(dos + "LINEWAIT.COM", board_ + "/LINEWAIT.COM");
    WriteFile(board_ + "/BOARD.BAT", kBoardBatch);
  }

  // brontgate with the line service for node 1 on DOSBox's modem, and the
  // board in DOSBox; the port callers call, once the gate listens.
  int StartBoard() {
    const int modem_port = FreeLoopbackPort();
    gate_log_ = folder_.Host("gate.log");
    gate_ = std::make_unique<test::BackgroundProcess>(
        test::ProgramPath("brontgate"),
        std::vector<std::string>{"C:\\GATE\\", "--telnet", "0", "--dosbox", "1:" + std::to_string(modem_port)},
        test::ChildEnvironment({"BRONT_DRIVE_C=" + board_, "BRONT_RETRY_PAUSE_MS=" + retry_pause_ms_}), gate_log_);
    std::smatch found;
    const std::regex listening("telnet callers on port ([0-9]+)");
    std::string log;
    if (!WaitFor([&] { return std::regex_search(log = ReadFile(gate_log_), found, listening); }, 10)) return -1;
    const int telnet_port = std::stoi(found[1]);

    WriteFile(folder_.Host("dosbox.conf"), "[serial]\nserial1=modem listenport:" + std::to_string(modem_port) +
                                               "\n[autoexec]\nmount c " + board_ + "\nc:\nBOARD.BAT\nexit\n");
    const std::optional<std::string> dosbox = test::FindInPath("dosbox");
    if (!dosbox) return -1;
    dosbox_ = std::make_unique<test::BackgroundProcess>(
        *dosbox, std::vector<std::string>{"-conf", folder_.Host("dosbox.conf")},
        test::ChildEnvironment({"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}), folder_.Host("dosbox.log"));
    return telnet_port;
  }

  // A caller who gets through: DOSBox's modem listens only once DOSBox has
  // started, and until then the gate turns callers away.
  std::unique_ptr<Caller> Call(int port) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto caller = std::make_unique<Caller>(port);
      if (!caller->connected()) return nullptr;
      if (caller->ReadUntil("later.", 1).find("All lines are busy") == std::string::npos) return caller;
      std::this_thread::sleep_for(milliseconds(200));
    }
    return nullptr;
  }

  std::string Result() {
    WaitFor([&] { return ReadFile(board_ + "/RESULT.TXT").find("DONE") != std::string::npos; }, 40);
    return ReadFile(board_ + "/RESULT.TXT");
  }

  void TearDown() override {
    dosbox_.reset();  // killed: DOSBox ignores SIGTERM here
    if (gate_) {
      gate_->Signal(SIGTERM);
      EXPECT_EQ(gate_->WaitFor(10), 0) << ReadFile(gate_log_);
    }
  }

  testing::TempFolder folder_;
  std::string board_;
  std::string retry_pause_ms_ = "100";  // between brontel's attempts at a locked file
  std::string gate_log_;
  std::unique_ptr<test::BackgroundProcess> gate_;
  std::unique_ptr<test::BackgroundProcess> dosbox_;
};

TEST_F(LineServiceInDosbox, CallerMeetsTheBatchThenBrontelThenTheBatchAgain) {
  const int port = StartBoard();
  ASSERT_GT(port, 0) << ReadFile(gate_log_) << ReadFile(folder_.Host("dosbox.log"));
  std::unique_ptr<Caller> called = Call(port);
  ASSERT_NE(called, nullptr) << ReadFile(gate_log_);
  Caller& caller = *called;
  const std::string seen = caller.ReadUntil("AFTER-BRONTEL", 40);
  // brontel's output is one block from its form feed to its last text; the
  // board's bytes around it are the batch's whole output in order: what was
  // still on its way when brontel took the line comes right after the block.
  const size_t form_feed = seen.find('\x0c');
  const std::string last_text = "DorInfo1.Def Written.. Conversion Complete\r\n";
  const size_t last = seen.find(last_text);
  ASSERT_NE(form_feed, std::string::npos) << seen;
  ASSERT_NE(last, std::string::npos) << seen;
  const size_t end = last + last_text.size();
  const std::string brontel = seen.substr(form_feed, end - form_feed);
  EXPECT_NE(brontel.find("]-=(Brontel Blue Wave Utilities For TAG BBS Systems)=-["), std::string::npos) << seen;
  EXPECT_EQ(brontel.find("BRONTEL\r"), std::string::npos) << "the board's output came during brontel: " << seen;
  EXPECT_TRUE((seen.substr(0, form_feed) + seen.substr(end)).starts_with("BEFORE-BRONTEL\r\nAFTER-BRONTEL")) << seen;
  caller.HangUp();

  EXPECT_EQ(Result(), "DONE\r\n") << "the batch saw brontel fail or the carrier stay";
  const std::string log = ReadFile(gate_log_);
  EXPECT_NE(log.find("node 1: brontel, code 0"), std::string::npos) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("line: node 1, caller 127\\.0\\.0\\.1:[0-9]+, 0 bytes in, "
                                                "[0-9]+ bytes out, [0-9.]+ s, caller hung up")))
      << log;
}

// brontel is held at EXITINFO.BBS (open on another node)
// while the caller hangs up: brontel's line and the board's both lose carrier,
// and the batch goes on.
TEST_F(LineServiceInDosbox, CallerHangingUpDuringBrontel) {
  retry_pause_ms_ = "1500";  // brontel stays held well past the hang-up, however busy the machine
  const int locked = open((board_ + "/QBBS/EXITINFO.BBS").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(locked, 0);
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(locked, F_OFD_SETLK, &lock), 0);

  const int port = StartBoard();
  ASSERT_GT(port, 0) << ReadFile(gate_log_) << ReadFile(folder_.Host("dosbox.log"));
  std::unique_ptr<Caller> called = Call(port);
  ASSERT_NE(called, nullptr) << ReadFile(gate_log_);
  Caller& caller = *called;
  // brontel sends its texts a block at a time, so the caller may see nothing
  // of it yet: brontel running in the board's folder is the sign.
  ASSERT_TRUE(WaitFor([&] { return BrontelRunsIn(board_ + "/QBBS"); }, 40)) << ReadFile(gate_log_);
  caller.HangUp();
  EXPECT_TRUE(WaitFor([&] { return ReadFile(gate_log_).find("caller hung up") != std::string::npos; }, 10));
  EXPECT_EQ(ReadFile(gate_log_).find("brontel, code"), std::string::npos) << "brontel was not held: " << ReadFile(gate_log_);
  close(locked);

  // The batch reaches its end: brontel gave up or ended, the carrier was gone.
  const std::string result = Result();
  EXPECT_NE(result.find("DONE"), std::string::npos) << result;
  EXPECT_EQ(result.find("CARRIER-KEPT"), std::string::npos) << result;
  const std::string log = ReadFile(gate_log_);
  EXPECT_NE(log.find("node 1: brontel, code"), std::string::npos) << log;
}

}  // namespace
}  // namespace bront
