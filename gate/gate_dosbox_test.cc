// End to end in a real headless DOSBox: a board's batch file inside DOSBox
// calls BRONTEL.COM, a stand-in door (DOORTEST.COM, which changes
// EXITINFO.BBS as the door does) and BRONTUPD.COM, and brontgate on the host
// runs brontel and brontupd for them. What the door did must reach USER.LST
// and STATUS.DAT, and every exit code must reach the batch as its errorlevel.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "doorprep/door_test_board.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "tests/support/background_process.h"
#include "tests/support/dosbox_run.h"
#include "tests/support/program_run.h"

namespace bront {
namespace {

using doorprep_test::DoorTestBoard;

constexpr size_t kCallerRecord = 2;
// The lines a TAG board's door batch file has, the same as on DOS; the COM
// port is 0 (a local call) until the caller's line is handed over.
constexpr char kBrontupdLine[] = "BRONTUPD C:\\QBBS\\ C:\\TAG\\";

std::string DosProgram(const std::string& name) {
  const char* bin = std::getenv("BRONT_BIN");
  return std::string(bin != nullptr ? bin : "build/bin") + "/../dos/" + name;
}

std::string Joined(const std::vector<std::string>& lines, const char* end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// The batch lines of a whole call on a node whose door folder is `folder`:
// brontel, the door when brontel ended with 0, brontupd; each errorlevel is
// noted in `levels`.
std::vector<std::string> CallLines(const std::string& folder, const std::string& door_changes,
                                   const std::string& levels) {
  std::vector<std::string> lines = {"cd " + folder,
                                    "BRONTEL 2400 60 2 X X 1 0 24 C:" + folder + "\\ C:\\TAG\\ NONE"};
  auto note = [&](const std::string& tag) {
    const std::vector<std::string> ladder = test::ErrorlevelLines(tag, levels);
    lines.insert(lines.end(), ladder.begin(), ladder.end());
  };
  note("BRONTEL");
  lines.push_back("if errorlevel 1 goto nodoor");
  lines.push_back("DOORTEST " + door_changes);
  note("DOOR");
  lines.push_back("BRONTUPD C:" + folder + "\\ C:\\TAG\\");
  note("BRONTUPD");
  lines.push_back(":nodoor");
  return lines;
}

class GateDosboxTest : public ::testing::Test {
 protected:
  GateDosboxTest() {
    b_.board.MakeDir("GATE");
    for (const char* name : {"BRONTEL.COM", "BRONTUPD.COM", "DOORTEST.COM"}) {
      std::error_code ec;
      b_.board.MakeDir("BRONT");
      std::filesystem::copy_file(DosProgram(name), b_.board.Host(std::string("BRONT\\") + name), ec);
      EXPECT_FALSE(ec) << DosProgram(name) << ": " << ec.message();
    }
    start_status_ = Status();
    start_caller_ = Caller();
  }

  void StartGate() {
    gate_ = std::make_unique<test::BackgroundProcess>(
        test::ProgramPath("brontgate"), std::vector<std::string>{"C:\\GATE"},
        test::ChildEnvironment(b_.board.Environment()), b_.board.Host("GATE.LOG"));
  }
  // Stops the gate as a sysop does (SIGTERM) and gives its log.
  std::string StopGate() {
    gate_->Signal(SIGTERM);
    EXPECT_EQ(gate_->WaitFor(20), 0) << "brontgate did not stop on SIGTERM";
    return gate_->Log();
  }

  // A DOSBox with the board as drive C: (and `more_drives`), node `node`,
  // running `batch` as C:\CALLn.BAT; `settings` are more DOS lines before it
  // (SET ...).
  std::unique_ptr<test::DosboxRun> StartDosbox(const std::vector<std::string>& batch,
                                               const std::vector<std::string>& settings = {}, int node = 1,
                                               const std::vector<test::DosboxDrive>& more_drives = {}) {
    const std::string name = "CALL" + std::to_string(node) + ".BAT";
    b_.board.Write(name, Joined(batch, "\r\n"));
    test::DosboxOptions options;
    options.drives = {{'c', b_.board.root()}};
    options.drives.insert(options.drives.end(), more_drives.begin(), more_drives.end());
    options.autoexec = {"c:", "set PATH=C:\\BRONT;Z:\\", "set BRONTNODE=" + std::to_string(node)};
    options.autoexec.insert(options.autoexec.end(), settings.begin(), settings.end());
    options.autoexec.push_back("call C:\\" + name);
    return std::make_unique<test::DosboxRun>(options);
  }
  void RunDosbox(const std::vector<std::string>& batch, const std::vector<std::string>& settings = {},
                 const std::vector<test::DosboxDrive>& more_drives = {}) {
    std::unique_ptr<test::DosboxRun> dosbox = StartDosbox(batch, settings, 1, more_drives);
    ASSERT_TRUE(dosbox->Finish(90)) << "DOSBox did not end by itself\n" << dosbox->Log();
  }

  // The errorlevels the batch noted, "TAG N" a line.
  std::string Levels(const std::string& file = "LEVELS.TXT") const {
    if (!b_.board.Exists(file)) return "(none noted)";
    std::string text = b_.board.Read(file), out;
    for (char c : text)
      if (c != '\r') out += c;
    return out;
  }

  TagUser Caller() const { return b_.board.ReadRecord<TagUser>("TAG\\USER.LST", kCallerRecord); }
  TagStatus Status() const { return b_.board.ReadRecord<TagStatus>("TAG\\STATUS.DAT", 0); }

  // The caller's counters and the day totals grew by exactly this much.
  void ExpectCounted(int posts, int downloads, int kilobytes, int credits) const {
    const TagUser caller = Caller();
    EXPECT_EQ(caller.Get(TagUser::Posts), start_caller_.Get(TagUser::Posts) + posts);
    EXPECT_EQ(caller.Get(TagUser::Downloads), start_caller_.Get(TagUser::Downloads) + downloads);
    EXPECT_EQ(caller.Get(TagUser::DownloadK), start_caller_.Get(TagUser::DownloadK) + kilobytes);
    EXPECT_EQ(caller.Get(TagUser::Credits), start_caller_.Get(TagUser::Credits) + credits);
    EXPECT_EQ(caller.Get(TagUser::Debits), start_caller_.Get(TagUser::Debits));
    const TagStatus status = Status();
    EXPECT_EQ(status.Get(TagStatus::PostsToday), start_status_.Get(TagStatus::PostsToday) + posts);
    EXPECT_EQ(status.Get(TagStatus::DownloadsToday), start_status_.Get(TagStatus::DownloadsToday) + downloads);
    EXPECT_EQ(status.Get(TagStatus::DownloadKToday), start_status_.Get(TagStatus::DownloadKToday) + kilobytes);
  }

  DoorTestBoard b_;
  TagStatus start_status_;
  TagUser start_caller_;
  std::unique_ptr<test::BackgroundProcess> gate_;
};

TEST_F(GateDosboxTest, AWholeCallCountsTheDoorInUserLstAndStatusDat) {
  ASSERT_EQ(test::DosboxMissing(), "");
  StartGate();
  RunDosbox(CallLines("\\QBBS", "2 1 100 -10", "C:\\LEVELS.TXT"));
  const std::string log = StopGate();
  EXPECT_EQ(Levels(), "BRONTEL 0\nDOOR 0\nBRONTUPD 0\n") << log;
  ExpectCounted(2, 1, 100, -10);
  EXPECT_FALSE(b_.board.Exists("QBBS\\EXITINFO.BBS"));
  EXPECT_NE(log.find("node 1: brontel, code 0,"), std::string::npos) << log;
  EXPECT_NE(log.find("node 1: brontupd, code 0,"), std::string::npos) << log;
  // Every request was taken; only the last reply stays.
  EXPECT_FALSE(b_.board.Exists("GATE\\NODE1.REQ"));
  EXPECT_TRUE(b_.board.Exists("GATE\\NODE1.REP"));
}

// A refusal's code reaches the batch as its errorlevel: brontel's own (203,
// a speed that is no number: the door is not run) and the gate's (251, a
// current folder on a DOSBox drive the gate's drive table does not have).
// The second request follows the first at once, often within one timer
// tick: the first's reply, still in the gate folder, must not be taken for
// its answer.
TEST_F(GateDosboxTest, ARefusalsCodeReachesTheBatchAsItsErrorlevel) {
  ASSERT_EQ(test::DosboxMissing(), "");
  b_.board.MakeDir("OTHER");
  StartGate();
  std::vector<std::string> batch = {"cd \\QBBS", "BRONTEL 2400 60 2 X X 1 0 FAST C:\\QBBS\\ C:\\TAG\\ NONE"};
  for (const std::string& line : test::ErrorlevelLines("BRONTEL", "C:\\LEVELS.TXT")) batch.push_back(line);
  batch.push_back("if errorlevel 1 goto nodoor");
  batch.push_back("DOORTEST 2 1 100 -10");
  batch.push_back(":nodoor");
  batch.push_back("d:");
  batch.push_back(kBrontupdLine);
  for (const std::string& line : test::ErrorlevelLines("BRONTUPD", "C:\\LEVELS.TXT")) batch.push_back(line);
  // Drive D: is in DOSBox only.
  RunDosbox(batch, {}, {{'d', b_.board.Host("OTHER")}});
  const std::string log = StopGate();
  EXPECT_EQ(Levels(), "BRONTEL 203\nBRONTUPD 251\n") << log;
  EXPECT_NE(log.find("node 1: brontel, code 203,"), std::string::npos) << log;
  EXPECT_NE(log.find("node 1: brontupd refused: the drive of D:\\ is not in the drive table"), std::string::npos)
      << log;
  ExpectCounted(0, 0, 0, 0);
}

// Without a gate the DOS side gives up after BRONTWAIT seconds with 254, and
// takes its request back, so that a gate started later runs nothing for it.
TEST_F(GateDosboxTest, WithoutAGateTheBatchGets254WithinBrontwait) {
  ASSERT_EQ(test::DosboxMissing(), "");
  std::vector<std::string> batch = {"cd \\QBBS", kBrontupdLine};
  for (const std::string& line : test::ErrorlevelLines("BRONTUPD", "C:\\LEVELS.TXT")) batch.push_back(line);
  const auto started = std::chrono::steady_clock::now();
  RunDosbox(batch, {"set BRONTWAIT=2"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(Levels(), "BRONTUPD 254\n");
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 30.0);
  EXPECT_FALSE(b_.board.Exists("GATE\\NODE1.REQ"));
  EXPECT_FALSE(b_.board.Exists("GATE\\NODE1.TMP"));
}

// Settings the DOS side cannot use end it with 255, a gate folder it cannot
// write into with 254, each said on the screen; nothing reaches the host.
TEST_F(GateDosboxTest, WrongSettingsGive255AndAMissingGateFolder254) {
  ASSERT_EQ(test::DosboxMissing(), "");
  StartGate();
  std::vector<std::string> batch = {"cd \\QBBS"};
  struct Case {
    std::string setting, tag;
  } cases[] = {{"set BRONTNODE=0", "NODE0"},          {"set BRONTNODE=10000", "NODE10000"},
               {"set BRONTNODE=", "NODEDEFAULT"},      {"set BRONTWAIT=ABC", "WAITABC"},
               {"set BRONTWAIT=3601", "WAIT3601"},     {"set BRONTWAIT=", "WAITDEFAULT"},
               {"set BRONTGATE=C:\\NOGATE", "NOGATE"}};
  for (const Case& c : cases) {
    batch.push_back(c.setting);
    batch.push_back(kBrontupdLine);
    for (const std::string& line : test::ErrorlevelLines(c.tag, "C:\\LEVELS.TXT")) batch.push_back(line);
  }
  RunDosbox(batch);
  const std::string log = StopGate();
  // With the setting taken away again, the default serves (node 1, 60 s).
  EXPECT_EQ(Levels(), "NODE0 255\nNODE10000 255\nNODEDEFAULT 203\nWAITABC 255\nWAIT3601 255\nWAITDEFAULT 203\n"
                      "NOGATE 254\n")
      << log;
  EXPECT_EQ(log.find("code 25"), std::string::npos) << "a request of a wrong setting reached the gate\n" << log;
}

// Two DOSBox nodes on one gate at once, the same caller on both: both doors
// are counted.
TEST_F(GateDosboxTest, TwoDosboxNodesOnOneGateAtOnce) {
  ASSERT_EQ(test::DosboxMissing(), "");
  for (int node : {1, 2})
    b_.board.WriteRecords<QuickCfg>("NODE" + std::to_string(node) + "\\QUICKCFG.DAT", {doorprep_test::MakeQuickCfg()});
  StartGate();
  std::unique_ptr<test::DosboxRun> first = StartDosbox(CallLines("\\NODE1", "2 1 100 -10", "C:\\LEVELS1.TXT"), {}, 1);
  std::unique_ptr<test::DosboxRun> second = StartDosbox(CallLines("\\NODE2", "3 0 50 -5", "C:\\LEVELS2.TXT"), {}, 2);
  ASSERT_TRUE(first->Finish(90)) << first->Log();
  ASSERT_TRUE(second->Finish(90)) << second->Log();
  const std::string log = StopGate();
  EXPECT_EQ(Levels("LEVELS1.TXT"), "BRONTEL 0\nDOOR 0\nBRONTUPD 0\n") << log;
  EXPECT_EQ(Levels("LEVELS2.TXT"), "BRONTEL 0\nDOOR 0\nBRONTUPD 0\n") << log;
  ExpectCounted(5, 1, 150, -15);
  for (const char* line : {"node 1: brontel, code 0,", "node 2: brontel, code 0,", "node 1: brontupd, code 0,",
                           "node 2: brontupd, code 0,"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// A malformed request written inside DOSBox (a program the gate does not
// run) is answered with 250, and the gate goes on serving the node after it.
TEST_F(GateDosboxTest, AMalformedRequestIsAnsweredAndTheGateGoesOn) {
  ASSERT_EQ(test::DosboxMissing(), "");
  StartGate();
  std::vector<std::string> batch = {
      "echo COMMAND>C:\\GATE\\NODE7.TMP", "echo ID=BAD7>>C:\\GATE\\NODE7.TMP",
      "echo WAIT=60>>C:\\GATE\\NODE7.TMP", "echo DIR=C:\\>>C:\\GATE\\NODE7.TMP",
      "echo TAIL=/C DEL *.*>>C:\\GATE\\NODE7.TMP", "ren C:\\GATE\\NODE7.TMP NODE7.REQ",
      "cd \\QBBS",
      // Node 1's round trip: node 7's reply comes first, as it runs nothing.
      kBrontupdLine};
  for (const std::string& line : test::ErrorlevelLines("BRONTUPD", "C:\\LEVELS.TXT")) batch.push_back(line);
  batch.push_back("type C:\\GATE\\NODE7.REP>C:\\REPLY7.TXT");
  RunDosbox(batch);
  const std::string log = StopGate();
  EXPECT_EQ(Levels(), "BRONTUPD 203\n") << log;  // no EXITINFO.BBS: brontupd ran and said so
  EXPECT_EQ(b_.board.Exists("REPLY7.TXT") ? b_.board.Read("REPLY7.TXT") : "", "ID=BAD7\r\nCODE=250\r\n") << log;
  EXPECT_NE(log.find("node 7: malformed request: names no program"), std::string::npos) << log;
}

}  // namespace
}  // namespace bront
