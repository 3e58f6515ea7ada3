// A small board for brontel's end-to-end tests: C:\TAG holds STATUS.DAT and
// USER.LST (template, sysop, the known caller, one more user), C:\QBBS the
// node's QUICKCFG.DAT, C:\QBBS\MSG the message base. brontel runs in C:\QBBS.
#ifndef BRONT_DOORPREP_DOOR_TEST_BOARD_H_
#define BRONT_DOORPREP_DOOR_TEST_BOARD_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doorprep/door_test_records.h"
#include "formats/qbbs_user.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_pair.h"
#include "tests/support/test_board.h"

namespace bront::doorprep_test {

// The parameters as the board passes them for the known caller (record 2).
struct CallArgs {
  std::string baud = "2400";
  std::string minutes = "60";
  std::string record = "2";
  std::string graphics = "1";
  std::string port = "1";
  std::string speed = "24";
  std::string qbbs = "C:\\QBBS";
  std::string tag = "C:\\TAG";
  std::string options;
  std::vector<std::string> List() const {
    return {baud, minutes, record, "ANY", "WORD", graphics, port, speed, qbbs, tag, options};
  }
};

class DoorTestBoard {
 public:
  DoorTestBoard() {
    board.MakeDir("QBBS\\MSG");
    board.WriteRecords<TagStatus>("TAG\\STATUS.DAT", {MakeStatus()});
    board.WriteRecords<TagUser>("TAG\\USER.LST", Users());
    board.WriteRecords<QuickCfg>("QBBS\\QUICKCFG.DAT", {MakeQuickCfg()});
  }

  static std::vector<TagUser> Users() {
    return {MakePlainUser("", "", 0), MakePlainUser("Sysop", "SYSOP ONE", 1), MakeCaller(),
            MakePlainUser("Madge", "MADONNA", 3)};
  }
  static AliasEntry Alias(std::string_view name) {
    AliasEntry a;
    PutText(a, 0, name);
    return a;
  }

  // Runs brontel with SHARE present unless `environment` says otherwise, in
  // C:\QBBS unless `cwd` names another folder (below C:\, or a host path).
  test::RunResult Run(const CallArgs& args, std::vector<std::string> environment = {}) const {
    test::RunOptions options;
    options.args = args.List();
    options.cwd = cwd.empty() || cwd[0] != '/' ? board.Host(cwd) : cwd;
    options.environment = board.Environment();
    const bool env_given = std::any_of(environment.begin(), environment.end(),
                                       [](const std::string& e) { return e.rfind("BRONT_ENV=", 0) == 0; });
    if (!env_given) options.environment.push_back("BRONT_ENV=share");
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    options.timeout_seconds = 60;
    return test::RunProgram("brontel", options);
  }

  // The same with `pty` as COM1; `caller` gets what the far end received.
  test::RunResult RunOnLine(const CallArgs& args, std::string* caller, std::vector<std::string> environment = {}) {
    test::PtyPair pty;
    pty.HoldDeviceOpen();
    environment.push_back("BRONT_COM1=" + pty.device());
    test::RunResult result = Run(args, environment);
    *caller = pty.ReadAvailable();
    return result;
  }

  template <typename R>
  std::vector<R> ReadAll(std::string_view relative) const {
    std::string bytes = board.Read(relative);
    std::vector<R> records(bytes.size() / R::kSize);
    for (size_t i = 0; i < records.size(); ++i)
      std::copy_n(bytes.data() + i * R::kSize, R::kSize, reinterpret_cast<char*>(records[i].bytes.data()));
    EXPECT_EQ(bytes.size() % R::kSize, 0u) << relative;
    return records;
  }

  test::TestBoard board;
  std::string cwd = "QBBS";
};

}  // namespace bront::doorprep_test

#endif  // BRONT_DOORPREP_DOOR_TEST_BOARD_H_
