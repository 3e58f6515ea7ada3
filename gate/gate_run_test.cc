// brontgate on the host, with requests written into its folder as the DOS
// side writes them (a temporary renamed into place): what it answers to
// requests it must refuse, links, old requests, the time limit, SIGTERM, a
// missing program; and the request service's handing of the caller's line
// around brontel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "doorprep/door_test_board.h"
#include "gate/line_handoff.h"
#include "gate/request_service.h"
#include "tests/support/background_process.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_pair.h"

namespace bront {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string RequestText(const std::string& program, const std::string& dir, const std::string& tail,
                        const std::string& id = "T1", int wait = 60) {
  return program + "\r\nID=" + id + "\r\nWAIT=" + std::to_string(wait) + "\r\nDIR=" + dir + "\r\nTAIL=" + tail +
         "\r\n";
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class GateRunTest : public ::testing::Test {
 protected:
  GateRunTest() { b_.board.MakeDir("GATE"); }

  void StartGate(const std::vector<std::string>& options = {}, const std::vector<std::string>& environment = {},
                 const std::string& program = test::ProgramPath("brontgate")) {
    std::vector<std::string> args = options;
    args.push_back("C:\\GATE");
    std::vector<std::string> env;
    for (const std::string& e : b_.board.Environment()) {
      const std::string name = e.substr(0, e.find('=') + 1);
      if (std::none_of(environment.begin(), environment.end(), [&](const std::string& g) { return g.starts_with(name); }))
        env.push_back(e);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    gate_ = std::make_unique<test::BackgroundProcess>(program, args, test::ChildEnvironment(env),
                                                      b_.board.Host("GATE.LOG"));
  }

  // Leaves `text` as node `node`'s request, the way the DOS side does.
  void Ask(int node, const std::string& text) const {
    const std::string name = "GATE\\NODE" + std::to_string(node);
    fs::remove(b_.board.Host(name + ".REP"));  // as the DOS side empties it
    b_.board.Write(name + ".TMP", text);
    fs::rename(b_.board.Host(name + ".TMP"), b_.board.Host(name + ".REQ"));
  }

  // Node `node`'s reply, once there (waits up to `seconds`); empty when none came.
  std::string Reply(int node, double seconds = 20) const {
    const std::string name = "GATE\\NODE" + std::to_string(node) + ".REP";
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
      if (b_.board.Exists(name)) return b_.board.Read(name);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }

  // Waits up to `seconds` for `line` in the gate's log.
  bool LogShows(const std::string& line, double seconds = 20) const {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
      if (gate_->Log().find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string StopGate() {
    gate_->Signal(SIGTERM);
    EXPECT_EQ(gate_->WaitFor(20), 0) << "brontgate did not stop on SIGTERM";
    return gate_->Log();
  }

  // A door session for brontupd to carry back: brontel's EXITINFO.BBS in C:\QBBS.
  void StartCall() const {
    doorprep_test::CallArgs args;
    args.port = "0";
    const test::RunResult r = b_.Run(args);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  // Another node's hold on USER.LST: the exclusive lock a read/write open takes.
  int HoldUserLst() const {
    const int fd = open(b_.board.Host("TAG\\USER.LST").c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    return fd;
  }

  doorprep_test::DoorTestBoard b_;
  std::unique_ptr<test::BackgroundProcess> gate_;
};

// Each request the gate cannot take is removed and answered with 250, with
// the asker's mark where it could be read; the gate goes on serving.
TEST_F(GateRunTest, MalformedRequestsAreAnswered250) {
  struct Case {
    std::string text, reply, log;
  } cases[] = {
      {RequestText("COMMAND", "C:\\", "/C DEL *.*", "M1"), "ID=M1\r\nCODE=250\r\n", "names no program"},
      {"BRONTUPD\r\nID=M2\r\nWAIT=60\r\nDIR=C:\\\r\n", "ID=M2\r\nCODE=250\r\n", "a field is missing"},
      {RequestText("BRONTUPD", "C:\\", "", "M3", 0), "ID=M3\r\nCODE=250\r\n", "WAIT is not"},
      {"BRONTUPD\r\nWAIT=60\r\nDIR=C:\\\r\nTAIL=\r\n", "ID=\r\nCODE=250\r\n", "a field is missing"},
      {RequestText("BRONTUPD", "C:\\", std::string(2000, 'x'), "M5"), "ID=M5\r\nCODE=250\r\n", "longer than"},
      {"", "ID=\r\nCODE=250\r\n", "empty"},
  };
  StartGate();
  int node = 1;
  for (const Case& c : cases) {
    Ask(node, c.text);
    EXPECT_EQ(Reply(node), c.reply) << c.text;
    EXPECT_TRUE(LogShows("node " + std::to_string(node) + ": malformed request: " + c.log)) << gate_->Log();
    EXPECT_FALSE(b_.board.Exists("GATE\\NODE" + std::to_string(node) + ".REQ"));
    ++node;
  }
  // Still serving.
  Ask(node, RequestText("BRONTUPD", "C:\\QBBS\\", "C:\\QBBS\\ C:\\TAG\\"));
  EXPECT_EQ(Reply(node), "ID=T1\r\nCODE=203\r\n");  // no EXITINFO.BBS: brontupd ran and said so
  StopGate();
}

// A request named by a link is never followed: the link is removed and what
// it names stays as it was. A request whose folder is no full DOS path, on no
// drive, missing or (through a link) outside the drive table's folders is
// refused with 251 and nothing is run.
TEST_F(GateRunTest, LinksAndFoldersOutOfTheBoardAreRefused) {
  const fs::path outside = fs::path(b_.board.root()).parent_path() / (fs::path(b_.board.root()).filename().string() + "-out");
  fs::create_directories(outside);
  std::ofstream(outside / "EXITINFO.BBS") << "not for the gate";
  fs::create_symlink(outside, b_.board.Host("LINKOUT"));
  fs::create_symlink(outside / "EXITINFO.BBS", b_.board.Host("GATE\\NODE9.REQ"));
  // A folder under a request's name is answered once and left where it is.
  b_.board.MakeDir("GATE\\NODE8.REQ\\SYSOP");
  StartGate();
  EXPECT_EQ(Reply(9), "ID=\r\nCODE=250\r\n");
  EXPECT_FALSE(fs::is_symlink(b_.board.Host("GATE\\NODE9.REQ")));
  EXPECT_EQ(Reply(8), "ID=\r\nCODE=250\r\n");
  EXPECT_TRUE(fs::is_directory(b_.board.Host("GATE\\NODE8.REQ\\SYSOP")));
  struct Case {
    std::string dir, log;
  } cases[] = {
      {"QBBS", "is no full DOS path"},
      {"D:\\QBBS\\", "the drive of D:\\QBBS\\ is not in the drive table (BRONT_DRIVE_D)"},
      {"C:\\MISSING\\", "No such file or directory"},
      {"C:\\LINKOUT\\", "leads out of every drive of the drive table"},
  };
  int node = 1;
  for (const Case& c : cases) {
    Ask(node, RequestText("BRONTUPD", c.dir, ".\\ C:\\TAG\\"));
    EXPECT_EQ(Reply(node), "ID=T1\r\nCODE=251\r\n") << c.dir;
    EXPECT_TRUE(LogShows("node " + std::to_string(node) + ": brontupd refused: ")) << gate_->Log();
    EXPECT_NE(gate_->Log().find(c.log), std::string::npos) << c.dir << "\n" << gate_->Log();
    ++node;
  }
  const std::string log = StopGate();
  EXPECT_EQ(Count(log, "node 8: unreadable request"), 1u) << log;
  std::ifstream kept(outside / "EXITINFO.BBS");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "not for the gate");
  fs::remove_all(outside);
}

// A request older than its asker's wait (left by a node that gave up, or by
// a DOSBox that was stopped) is removed and nothing is run for it.
TEST_F(GateRunTest, ARequestOlderThanItsWaitIsDropped) {
  StartCall();
  b_.board.Write("GATE\\NODE1.TMP", RequestText("BRONTUPD", "C:\\QBBS\\", "C:\\QBBS\\ C:\\TAG\\", "OLD", 5));
  const timespec old_times[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, b_.board.Host("GATE\\NODE1.TMP").c_str(), old_times, 0), 0);
  fs::rename(b_.board.Host("GATE\\NODE1.TMP"), b_.board.Host("GATE\\NODE1.REQ"));
  StartGate();
  EXPECT_TRUE(LogShows("node 1: brontupd request dropped, older than its 5 s wait")) << gate_->Log();
  StopGate();
  EXPECT_FALSE(b_.board.Exists("GATE\\NODE1.REQ"));
  EXPECT_FALSE(b_.board.Exists("GATE\\NODE1.REP"));
  EXPECT_TRUE(b_.board.Exists("QBBS\\EXITINFO.BBS")) << "brontupd ran for a request nobody waits for";
}

// A program still running at the time limit is stopped and answered with
// 253; here brontupd waits for a USER.LST another node holds.
TEST_F(GateRunTest, AProgramPastTheTimeLimitIsStoppedWith253) {
  StartCall();
  const std::string user_lst = b_.board.Read("TAG\\USER.LST");
  const int held = HoldUserLst();
  StartGate({"--limit", "1"}, {"BRONT_RETRY_PAUSE_MS=10000"});
  const auto asked = Clock::now();
  Ask(1, RequestText("BRONTUPD", "C:\\QBBS\\", "C:\\QBBS\\ C:\\TAG\\"));
  EXPECT_EQ(Reply(1), "ID=T1\r\nCODE=253\r\n") << gate_->Log();
  EXPECT_GE(Clock::now() - asked, std::chrono::seconds(1));
  EXPECT_TRUE(LogShows("node 1: brontupd stopped at the time limit, code 253")) << gate_->Log();
  StopGate();
  close(held);
  EXPECT_EQ(b_.board.Read("TAG\\USER.LST"), user_lst);
  EXPECT_TRUE(b_.board.Exists("QBBS\\EXITINFO.BBS"));
}

// SIGTERM while a program runs: the program is asked to end, its request
// answered, and the gate ends with 0.
TEST_F(GateRunTest, SigtermAnswersTheRunningRequestsBeforeTheGateEnds) {
  StartCall();
  const int held = HoldUserLst();
  StartGate({}, {"BRONT_RETRY_PAUSE_MS=10000"});
  Ask(1, RequestText("BRONTUPD", "C:\\QBBS\\", "C:\\QBBS\\ C:\\TAG\\"));
  ASSERT_TRUE(LogShows("serving"));
  // brontupd is waiting for USER.LST once no request is left in the folder.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (b_.board.Exists("GATE\\NODE1.REQ") && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string log = StopGate();
  close(held);
  const std::string reply = Reply(1, 1);
  EXPECT_TRUE(reply.starts_with("ID=T1\r\nCODE=")) << reply;
  EXPECT_NE(log.find("node 1: brontupd"), std::string::npos) << log;
}

// Without brontel and brontupd beside it, the gate answers 252.
TEST_F(GateRunTest, AProgramThatCannotBeStartedIsAnswered252) {
  const std::string alone = b_.board.Host("ALONE");
  fs::create_directories(alone);
  fs::copy_file(test::ProgramPath("brontgate"), alone + "/brontgate");
  StartGate({}, {}, alone + "/brontgate");
  Ask(1, RequestText("BRONTUPD", "C:\\QBBS\\", "C:\\QBBS\\ C:\\TAG\\"));
  EXPECT_EQ(Reply(1), "ID=T1\r\nCODE=252\r\n");
  EXPECT_TRUE(LogShows("node 1: brontupd could not be started (" + alone + "/brontupd: No such file or directory)"))
      << gate_->Log();
  StopGate();
}

TEST_F(GateRunTest, WrongCommandLinesAndGateFolders) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{}, 1, "the gate folder is missing"},
      {{"C:\\GATE", "C:\\QBBS"}, 1, "one gate folder only"},
      {{"--limit", "0", "C:\\GATE"}, 1, "--limit takes a number of seconds from 1 to 86400"},
      {{"--limit"}, 1, "--limit takes"},
      {{"--telnet", "23", "C:\\GATE"}, 1, "the line service needs --telnet PORT and at least one --dosbox NODE:PORT"},
      {{"--telnet", "70000", "--dosbox", "1:5000", "C:\\GATE"}, 1, "--telnet takes a TCP port from 0 to 65535"},
      {{"--telnet", "23", "--dosbox", "1:x", "C:\\GATE"}, 1, "--dosbox 1:x: give NODE:PORT"},
      {{"--frobnicate", "C:\\GATE"}, 1, "unknown option --frobnicate"},
      {{"C:\\NOGATE"}, 2, "the gate folder C:\\NOGATE is no folder"},
      {{"E:\\GATE"}, 2, "its drive is not in the drive table"},
  };
  for (const Case& c : cases) {
    test::RunOptions options;
    options.args = c.args;
    options.environment = b_.board.Environment();
    const test::RunResult r = test::RunProgram("brontgate", options);
    EXPECT_EQ(r.exit_code, c.code) << c.args.size();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// The request service lends the caller's line to brontel when parameter 7 is
// a COM port (1 to 4): Begin before it runs, its device as BRONT_COMn, End
// after it ended; nothing for a local call or brontupd.
class RecordingLines : public LineHandoff {
 public:
  explicit RecordingLines(std::string device) : device_(std::move(device)) {}
  std::optional<std::string> Begin(int node, int port) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("Begin " + std::to_string(node) + " " + std::to_string(port));
    return device_;
  }
  void End(int node) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("End " + std::to_string(node));
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::string device_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

TEST_F(GateRunTest, TheCallersLineIsLentToBrontelAroundItsRun) {
  test::PtyPair line;
  line.HoldDeviceOpen();
  RecordingLines lines(line.device());
  DriveTable drives;
  drives.SetDrive('C', b_.board.root());
  GateSettings settings;
  settings.folder = b_.board.Host("GATE");
  settings.program_folder = fs::path(test::ProgramPath("brontel")).parent_path().string();
  settings.environment = test::ChildEnvironment(b_.board.Environment());
  RequestService service(settings, drives, &lines);
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  std::thread serving([&] { service.Serve(stop[0]); });

  Ask(3, RequestText("BRONTEL", "C:\\QBBS\\", "2400 60 2 X X 1 2 24 C:\\QBBS\\ C:\\TAG\\ NONE", "L1"));
  EXPECT_EQ(Reply(3), "ID=L1\r\nCODE=0\r\n");
  const std::string caller_saw = line.ReadAvailable();
  EXPECT_NE(caller_saw.find("Connect Speed    = 2400"), std::string::npos)
      << "brontel did not talk on the lent line: " << caller_saw;
  Ask(3, RequestText("BRONTEL", "C:\\QBBS\\", "2400 60 2 X X 1 0 24 C:\\QBBS\\ C:\\TAG\\ NONE", "L2"));
  EXPECT_EQ(Reply(3), "ID=L2\r\nCODE=0\r\n");
  Ask(3, RequestText("BRONTUPD", "C:\\QBBS\\", "C:\\QBBS\\ C:\\TAG\\", "L3"));
  EXPECT_EQ(Reply(3), "ID=L3\r\nCODE=0\r\n");

  ASSERT_EQ(write(stop[1], "x", 1), 1);
  serving.join();
  close(stop[0]);
  close(stop[1]);
  EXPECT_EQ(lines.calls(), (std::vector<std::string>{"Begin 3 2", "End 3"}));
}

}  // namespace
}  // namespace bront
