// A small board for the end-to-end tests of brontupd: TAG's files in C:\TAG\,
// each node's door directory with EXITINFO.BBS and QUICKCFG.DAT, USERS.BBS in
// C:\QBBS\MSG\. Records start from a byte pattern, so that a byte the program
// must keep but changes shows up in a whole-file comparison.
#ifndef BRONT_POSTDOOR_DOOR_BOARD_TEST_UTIL_H_
#define BRONT_POSTDOOR_DOOR_BOARD_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "formats/exit_info.h"
#include "formats/qbbs_user.h"
#include "formats/quick_cfg.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "tests/support/program_run.h"
#include "tests/support/test_board.h"

namespace bront::test {

inline constexpr char kTagDir[] = "C:\\TAG\\";
inline constexpr char kDoorDir[] = "C:\\QBBS\\";
inline constexpr char kMsgBaseDir[] = "C:\\QBBS\\MSG\\";

// Raw byte offsets from the record tables, for checking results.
namespace offsets {
inline constexpr size_t kDownloadKToday = 3557;  // STATUS.DAT, Real48
inline constexpr size_t kPostsToday = 3587;
inline constexpr size_t kDownloadsToday = 3607;
inline constexpr size_t kDownloadK = 458;  // USER.LST, Real48
inline constexpr size_t kPosts = 468;
inline constexpr size_t kDownloads = 476;
inline constexpr size_t kCredits = 484;
inline constexpr size_t kDebits = 486;
inline constexpr size_t kExitUser = 241;  // EXITINFO.BBS
}  // namespace offsets

using Real48Bytes = std::array<uint8_t, 6>;

template <typename R>
void FillPattern(R& record, int seed) {
  for (size_t i = 0; i < record.bytes.size(); ++i)
    record.bytes[i] = static_cast<uint8_t>(i * 37 + seed * 11 + 5);
}

template <typename R>
void PutReal(R& record, size_t offset, const Real48Bytes& real) {
  for (size_t i = 0; i < real.size(); ++i) record.bytes[offset + i] = real[i];
}

template <typename R>
std::string Bytes(const R& record) {
  return std::string(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size());
}

template <typename R>
std::string Bytes(const std::vector<R>& records) {
  std::string out;
  for (const R& r : records) out += Bytes(r);
  return out;
}

inline uint16_t WordAt(const std::string& file, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(file.at(offset)) |
                               (static_cast<uint8_t>(file.at(offset + 1)) << 8));
}

inline Real48Bytes RealAt(const std::string& file, size_t offset) {
  Real48Bytes real{};
  for (size_t i = 0; i < real.size(); ++i) real[i] = static_cast<uint8_t>(file.at(offset + i));
  return real;
}

// Every byte of `after` equals `before` except inside the (offset, width) ranges.
inline void ExpectSameExcept(const std::string& before, const std::string& after,
                             std::vector<std::pair<size_t, size_t>> changed) {
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    bool may_change = false;
    for (const auto& [offset, width] : changed)
      may_change = may_change || (i >= offset && i < offset + width);
    if (!may_change && before[i] != after[i]) {
      ADD_FAILURE() << "byte " << i << " changed from " << int(static_cast<uint8_t>(before[i])) << " to "
                    << int(static_cast<uint8_t>(after[i]));
      return;
    }
  }
}

// Whole files compared byte for byte, reporting the first difference only.
inline void ExpectSameBytes(const std::string& actual, const std::string& expected) {
  ExpectSameExcept(expected, actual, {});
}

// The local screen as lines (a plain-text screen ends its lines with LF or CR LF).
inline std::vector<std::string> ScreenLines(const std::string& out) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : out) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

inline bool HasLine(const std::string& out, const std::string& wanted) {
  for (const std::string& line : ScreenLines(out))
    if (line == wanted) return true;
  return false;
}

// The caller's counters in USER.LST before the door run.
struct TagCounters {
  uint16_t posts = 0;
  uint16_t downloads = 0;
  Real48Bytes download_k{};
  uint16_t credits = 0;
  uint16_t debits = 0;
};

// The caller's counters in EXITINFO.BBS as the door left them.
struct DoorCounters {
  uint16_t msgs_posted = 0;
  uint16_t download_count = 0;
  uint16_t download_k_total = 0;
  uint16_t credit = 0;
  uint16_t pending = 0;
};

inline TagStatus MakeStatus(uint16_t posts_today, uint16_t downloads_today,
                            const Real48Bytes& download_k_today) {
  TagStatus status;
  FillPattern(status, 1);
  // Only PathD leads anywhere; the other search directories are empty.
  status.Set(TagStatus::PathA, "");
  status.Set(TagStatus::PathB, "");
  status.Set(TagStatus::PathC, "");
  status.Set(TagStatus::PathD, kTagDir);
  status.Set(TagStatus::PostsToday, posts_today);
  status.Set(TagStatus::DownloadsToday, downloads_today);
  PutReal(status, offsets::kDownloadKToday, download_k_today);
  return status;
}

// The RealName of USER.LST record n on these boards; the door's copy of the
// caller's record carries the same name.
inline std::string RealNameOf(int number) { return "Real Name " + std::to_string(number); }

inline TagUser MakeTagUser(int number, const std::string& handle, const TagCounters& counters) {
  TagUser user;
  FillPattern(user, 20 + number);
  user.Set(TagUser::Handle, handle);
  user.Set(TagUser::RealName, RealNameOf(number));
  user.Set(TagUser::UserNumber, static_cast<int16_t>(number));
  user.Set(TagUser::Posts, counters.posts);
  user.Set(TagUser::Downloads, counters.downloads);
  PutReal(user, offsets::kDownloadK, counters.download_k);
  user.Set(TagUser::Credits, counters.credits);
  user.Set(TagUser::Debits, counters.debits);
  return user;
}

inline QbbsUser MakeQbbsUser(int seed) {
  QbbsUser user;
  FillPattern(user, 60 + seed);
  return user;
}

inline ExitInfo MakeExitInfo(int16_t user_index, const DoorCounters& door) {
  ExitInfo info;
  FillPattern(info, 90 + user_index);
  QbbsUser user = MakeQbbsUser(120 + user_index);
  user.Set(QbbsUser::MsgsPosted, door.msgs_posted);
  user.Set(QbbsUser::DownloadCount, door.download_count);
  user.Set(QbbsUser::DownloadKTotal, door.download_k_total);
  user.Set(QbbsUser::Credit, door.credit);
  user.Set(QbbsUser::Pending, door.pending);
  user.Set(QbbsUser::Name, RealNameOf(user_index + 1));
  SetExitUser(info, user);
  info.Set(ExitInfo::UserIndex, user_index);
  return info;
}

inline QuickCfg MakeConfig(const std::string& msg_base_path) {
  QuickCfg config;
  FillPattern(config, 7);
  config.Set(QuickCfg::MsgBasePath, msg_base_path);
  return config;
}

// The environment of every run: the board's drive table and retry pause, the
// DOS environment answers fixed to SHARE only.
inline std::vector<std::string> RunEnvironment(const TestBoard& board, int retry_pause_ms = 0) {
  std::vector<std::string> env;
  for (const std::string& e : board.Environment()) {
    if (retry_pause_ms > 0 && e.rfind("BRONT_RETRY_PAUSE_MS=", 0) == 0) continue;
    env.push_back(e);
  }
  if (retry_pause_ms > 0) env.push_back("BRONT_RETRY_PAUSE_MS=" + std::to_string(retry_pause_ms));
  env.push_back("BRONT_ENV=share");
  return env;
}

inline RunResult RunUpdate(const TestBoard& board, std::vector<std::string> args,
                           std::vector<std::string> environment = {}) {
  RunOptions options;
  options.args = std::move(args);
  options.cwd = board.root();
  options.environment = environment.empty() ? RunEnvironment(board) : std::move(environment);
  return RunProgram("brontupd", options);
}

}  // namespace bront::test

#endif  // BRONT_POSTDOOR_DOOR_BOARD_TEST_UTIL_H_
