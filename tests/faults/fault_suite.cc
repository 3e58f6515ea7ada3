/*
 * Runs a scenario once undisturbed to learn its result and count its steps, then once more per
 * step and fault kind, each time on a fresh board. A snapshot of the board after each fault is
 * held against the undisturbed before and after states, and a rerun without a fault must then
 * bring the board to its proper end. The cases run on several threads that share only read-only
 * inputs and an index counter, and their results are merged into one report after the threads are
 * joined. A separate pair of runs compares a lasting full disk with a lasting lock to tell whether
 * failed steps are retried.
 */
#include "tests/faults/fault_suite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

namespace bront::faults {
namespace fs = std::filesystem;

namespace {

// A process ended by signal 9 is reported the way a shell does it, as 128 + 9 = 137.
constexpr int kKilledExit = 128 + 9;

// A file that cannot be opened reads as an empty string, which CountedSteps relies on to turn an
// absent count into 0.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only the last path component counts and only a to z are raised, so "QBBS/MSG/USERS.BBS" gives
// "USERS.BBS". The scenario's sets and maps are looked up by this key, so their names must be in
// upper case, and files of the same name in two folders share one rule.
std::string UpperName(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return name;
}

// Works on its own copy of the snapshot. Files outside only_files are dropped first, so normalize
// sees just the ones that are compared; an empty only_files keeps them all.
Files Normalized(const Scenario& scenario, Files files) {
  if (!scenario.only_files.empty()) {
    std::erase_if(files, [&](const auto& entry) { return !scenario.only_files.count(UpperName(entry.first)); });
  }
  if (scenario.normalize) {
    for (auto& [path, bytes] : files) scenario.normalize(path, bytes);
  }
  return files;
}

// Both sides of a comparison in RunCase must come through here. A raw snapshot set against a
// normalized one would show differences the scenario means to ignore.
Files Taken(const Scenario& scenario, const test::TestBoard& board) {
  return Normalized(scenario, Snapshot(board));
}

// The length check comes first so that the loop cannot read past the end. The cast matters because
// isxdigit is undefined for a negative char.
bool HexDigits(const std::string& text, size_t from, size_t count) {
  if (text.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// The forms of a replacement's temporary file: "NAME.<pid>-<8 hex
// digits>.<8 hex digits>.tmp" (the second, where it was made) and, for a
// file that did not exist yet, "NAME.new.tmp".
bool IsReplacementTemporary(const std::string& path) {
  // The name is taken apart from its end, since NAME may hold dots and dashes of its own. For
  // "USER.LST.412-0000abcd.00000001.tmp" the last 13 characters are cut, the dash then leaves
  // "0000abcd" behind it, and the dot before the dash leaves "412" as the pid.
  std::string name = fs::path(path).filename().string();
  if (name.size() > 8 && name.compare(name.size() - 8, 8, ".new.tmp") == 0) return true;
  // At least 13 characters are required before anything else is tested, which keeps size() - 12
  // and size() - 13 from wrapping around.
  if (name.size() < 9 + 4 || name.compare(name.size() - 4, 4, ".tmp") != 0 || !HexDigits(name, name.size() - 12, 8) ||
      name[name.size() - 13] != '.') {
    return false;
  }
  name.resize(name.size() - 13);  // NAME.<pid>-<8 hex digits>
  const size_t dash = name.rfind('-');
  if (dash == std::string::npos || name.size() != dash + 1 + 8 || !HexDigits(name, dash + 1, 8)) return false;
  const size_t dot = name.rfind('.', dash);
  // Refuses an empty NAME (dot at 0) and an empty pid (dot right before the dash).
  if (dot == std::string::npos || dot == 0 || dot + 1 == dash) return false;
  for (size_t i = dot + 1; i < dash; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// The one place a file may be: its old bytes, or its new ones (absent counts
// as a state of its own).
bool OldOrNew(const Files& before, const Files& after, const Files& now, const std::string& path) {
  // Null stands for an absent file, so a file of no bytes and no file at all remain two different
  // states.
  auto state = [&path](const Files& files) -> const std::string* {
    auto it = files.find(path);
    return it == files.end() ? nullptr : &it->second;
  };
  const std::string* was = state(before);
  const std::string* will = state(after);
  const std::string* is = state(now);
  auto same = [](const std::string* a, const std::string* b) { return a == nullptr ? b == nullptr : b && *a == *b; };
  return same(is, was) || same(is, will);
}

// The union is needed so that a file deleted or newly made by a run is visited too; walking one
// snapshot alone would pass over it.
std::set<std::string> AllPaths(const Files& a, const Files& b, const Files& c) {
  std::set<std::string> paths;
  for (const Files* files : {&a, &b, &c}) {
    for (const auto& entry : *files) paths.insert(entry.first);
  }
  return paths;
}

// A short account of how a file differs from what it should be.
std::string Describe(const Files& files, const std::string& path) {
  auto it = files.find(path);
  return it == files.end() ? "absent" : std::to_string(it->second.size()) + " bytes";
}

// Judges one snapshot against the undisturbed before and after states. It keeps references only,
// so the scenario and both snapshots must outlive it; RunCase makes one per case on its own stack.
class CaseChecker {
 public:
  CaseChecker(const Scenario& scenario, const Files& before, const Files& after)
      : scenario_(scenario), before_(before), after_(after) {}

  // The files a faulted run left; empty when every invariant held. After a
  // kill, the temporary file of a replacement the kill cut short may be left
  // (the next replacement of that file removes it).
  std::vector<std::pair<std::string, std::string>> Check(const Files& now, bool killed) const {
    std::vector<std::pair<std::string, std::string>> broken;
    for (const std::string& path : AllPaths(before_, after_, now)) {
      if (OldOrNew(before_, after_, now, path)) continue;
      // The temporary is forgiven only after a kill and only if no undisturbed state holds it. A
      // run that failed but went on to exit by itself has to clear its temporary away.
      if (killed && IsReplacementTemporary(path) && !before_.count(path) && !after_.count(path)) continue;
      if (scenario_.leftovers.count(UpperName(path)) && !before_.count(path) && !after_.count(path)) continue;
      auto size = scenario_.record_sizes.find(UpperName(path));
      // A file written in place may be a mix of old and new records, so only its length is judged:
      // it must be a multiple of the record size. Without a known record size nothing can be
      // shown, and the case counts as broken.
      if (scenario_.in_place.count(UpperName(path))) {
        auto n = now.find(path);
        if (size == scenario_.record_sizes.end() || (n != now.end() && n->second.size() % size->second != 0)) {
          broken.emplace_back(kWholeRecords, path + " (" + Describe(now, path) + ")");
        }
        continue;
      }
      broken.emplace_back(kOldOrNew, path + " (" + Describe(now, path) + "; old " + Describe(before_, path) +
                                         ", new " + Describe(after_, path) + ")");
      // A file that is neither old nor new is already broken; this adds a second finding when it
      // also holds a record that is neither, which tells a torn record from a mere mix of whole
      // ones.
      if (size != scenario_.record_sizes.end() && !WholeRecords(now, path, size->second)) {
        broken.emplace_back(kWholeRecords, path);
      }
    }
    return broken;
  }

  // True when only survivable files differ from the undisturbed result.
  bool CompleteButSurvivable(const Files& now) const {
    // The measure is the after state; before_ only adds paths to visit. Leftovers may differ as
    // well, and a snapshot equal to after_ also gives true, so a caller that wants to know of a
    // real difference must test for it separately.
    for (const std::string& path : AllPaths(before_, after_, now)) {
      auto a = after_.find(path);
      auto n = now.find(path);
      const bool same = a == after_.end() ? n == now.end() : n != now.end() && n->second == a->second;
      if (!same && !scenario_.survivable.count(UpperName(path)) && !scenario_.leftovers.count(UpperName(path))) {
        return false;
      }
    }
    return true;
  }

 private:
  bool WholeRecords(const Files& now, const std::string& path, size_t size) const {
    auto n = now.find(path);
    // An absent file has no torn record; its absence has been reported under kOldOrNew.
    if (n == now.end()) return true;
    if (n->second.size() % size != 0) return false;
    auto record = [size](const Files& files, const std::string& p, size_t i) -> std::string {
      auto it = files.find(p);
      // A record past the end comes back as an empty string, which never equals a whole record. If
      // the run appends a third record to two, that record can therefore match only the after
      // state.
      if (it == files.end() || (i + 1) * size > it->second.size()) return std::string();
      return it->second.substr(i * size, size);
    };
    for (size_t i = 0; i < n->second.size() / size; ++i) {
      const std::string is = n->second.substr(i * size, size);
      if (is != record(before_, path, i) && is != record(after_, path, i)) return false;
    }
    return true;
  }

  const Scenario& scenario_;
  const Files& before_;
  const Files& after_;
};

int CountedSteps(const std::string& count_file) {
  const std::string text = ReadWhole(count_file);
  // An empty or absent count file means that no step was counted. Any other text must begin with a
  // number, because stoi throws otherwise.
  return text.empty() ? 0 : std::stoi(text);
}

// A folder outside the board for the counting files.
class CountFolder {
 public:
  // The counts stay off the board because Snapshot would take them for files the run had made.
  // mkdtemp fills in the X characters within the string's own buffer, so pattern holds the real
  // name afterwards.
  CountFolder() {
    std::string pattern = (fs::temp_directory_path() / "bront-count-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~CountFolder() {
    // The error_code form keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A final fault at a changing step (a full disk); the same at a write or a
// flush that first lets half its bytes through (a disk that fills up in the
// middle of it); EAGAIN at an open; another node's lock at a lock step; a
// kill at a changing step.
enum class Mode { kFinal, kShortWrite, kShortFlush, kTransient, kLock, kKill };

// The case's name in the reports.
std::string CaseName(Mode mode, int step) {
  const char* what = "";
  switch (mode) {
    case Mode::kFinal: what = "full disk at step "; break;
    case Mode::kShortWrite: what = "full disk in the middle of write "; break;
    case Mode::kShortFlush: what = "full disk in the middle of flush "; break;
    case Mode::kTransient: what = "EAGAIN at open "; break;
    case Mode::kLock: what = "lock held elsewhere at lock "; break;
    case Mode::kKill: what = "kill at step "; break;
  }
  return what + std::to_string(step);
}

// The BRONT_TEST_FAULT setting of the case.
std::string FaultSetting(Mode mode, int step) {
  const std::string n = ",n=" + std::to_string(step);
  switch (mode) {
    case Mode::kFinal: return "op=change" + n + ",errno=ENOSPC";
    case Mode::kShortWrite: return "op=write" + n + ",errno=ENOSPC,short";
    case Mode::kShortFlush: return "op=flush" + n + ",errno=ENOSPC,short";
    case Mode::kTransient: return "op=open" + n + ",errno=EAGAIN";
    case Mode::kLock: return "op=lock" + n;  // EAGAIN: another holder
    case Mode::kKill: return "op=change" + n + ",kill";
  }
  return std::string();
}

// What one case found, filled by a single worker and read after the join. Each entry of broken
// pairs an invariant with the case and its detail; the flags are only reported, and do not by
// themselves mean a failure.
struct CaseResult {
  std::vector<std::pair<std::string, std::string>> broken;
  bool survived = false;
  bool in_window = false;
  bool survivable_left = false;
};

// The state of `name` (upper case) in `files`; null when absent.
const std::string* Named(const Files& files, const std::string& name) {
  // Returns the first match in any folder, so a file named in a window should exist once on the
  // board. The pointer is good only as long as files is unchanged.
  for (const auto& [path, bytes] : files) {
    if (UpperName(path) == name) return &bytes;
  }
  return nullptr;
}

bool SameState(const std::string* a, const std::string* b) { return a == nullptr ? b == nullptr : b && *a == *b; }

// The documented window a faulted run left the board in, if any.
const Scenario::Window* WindowOf(const Scenario& scenario, const Files& before, const Files& after,
                                 const Files& now) {
  // A window is matched when the written file is already new and the pending one still old. Both
  // must also differ between before and after, or files the run never touches would match at every
  // kill.
  for (const Scenario::Window& w : scenario.windows) {
    if (SameState(Named(now, w.written), Named(after, w.written)) &&
        !SameState(Named(before, w.written), Named(after, w.written)) &&
        SameState(Named(now, w.pending), Named(before, w.pending)) &&
        !SameState(Named(before, w.pending), Named(after, w.pending))) {
      return &w;
    }
  }
  return nullptr;
}

// What undisturbed runs give: once, and run again after that.
struct Undisturbed {
  // The again state comes from a second run on the same board as after, and its exit code need not
  // be 0, as when the first run has used up its input.
  Files before, after, again;
  int again_exit = -1;
};

// Each case has a board of its own and writes nothing shared, which is what lets the workers run
// cases side by side.
CaseResult RunCase(const Scenario& scenario, const Undisturbed& u, int step, Mode mode) {
  const Files& before = u.before;
  const Files& after = u.after;
  const std::string name = CaseName(mode, step);
  CaseResult result;
  test::TestBoard board;
  scenario.prepare(board);
  const test::RunResult faulted = scenario.run(board, {"BRONT_TEST_FAULT=" + FaultSetting(mode, step)});
  const Files now = Taken(scenario, board);
  const CaseChecker checker(scenario, before, after);
  for (auto& [invariant, detail] : checker.Check(now, mode == Mode::kKill)) result.broken.emplace_back(invariant, name + ": " + detail);

  switch (mode) {
    case Mode::kFinal:
    case Mode::kShortWrite:
    case Mode::kShortFlush:
      // A nonzero exit needs no more here, since Check has already judged the files. Exit 0 claims
      // success, so then nothing but survivable files and leftovers may differ from the
      // undisturbed result.
      if (faulted.exit_code == 0) {
        result.survived = true;
        if (!checker.CompleteButSurvivable(now)) {
          result.broken.emplace_back(kFailureReported, name + ": exit 0 with files left incomplete");
        }
      }
      break;
    case Mode::kTransient:
    case Mode::kLock:
      // These faults strike one step and then pass, so the run must wait them out and end exactly
      // as if undisturbed, in exit code and in files.
      if (faulted.exit_code != 0 || now != after) {
        result.broken.emplace_back(kTransientWaitedOut, name + ": exit " + std::to_string(faulted.exit_code));
      }
      break;
    case Mode::kKill:
      // Any other exit means the kill did not strike, and the case would prove nothing about that
      // step.
      if (faulted.exit_code != kKilledExit) {
        result.broken.emplace_back(kKilledAtPoint, name + ": exit " + std::to_string(faulted.exit_code));
      }
      break;
  }

  // The rerun ends as the first undisturbed run, or, when the faulted run had
  // already done the whole job, as an undisturbed run made twice. A job done
  // but for survivable files leaves them to the program that makes them
  // again: the rerun changes nothing. In a documented window the rerun may
  // differ only by what the window costs.
  const Scenario::Window* window = mode == Mode::kKill ? WindowOf(scenario, before, after, now) : nullptr;
  result.in_window = window != nullptr;
  // The first test is needed because CompleteButSurvivable is also true of a board that is fully
  // done.
  const bool done_but_survivable = now != after && checker.CompleteButSurvivable(now);
  result.survivable_left = done_but_survivable;
  const test::RunResult rerun = scenario.run(board, {});
  const Files finished = Taken(scenario, board);
  // Compares the board after the rerun with one expected state, path by path. AllPaths takes three
  // snapshots, so finished is passed twice.
  auto as = [&](const Files& expected, bool survivable_as_left) {
    for (const std::string& path : AllPaths(expected, finished, finished)) {
      auto e = expected.find(path);
      auto f = finished.find(path);
      if (e != expected.end() && f != finished.end() && e->second == f->second) continue;
      const std::string file = UpperName(path);
      // A survivable file passes if the rerun left it just as the faulted run had, present with
      // the same bytes or absent.
      if (survivable_as_left && scenario.survivable.count(file)) {
        auto n = now.find(path);
        if (n == now.end() ? f == finished.end() : f != finished.end() && f->second == n->second) continue;
      }
      if (window != nullptr && e != expected.end() && f != finished.end() && window->costs(file, e->second, f->second)) {
        continue;
      }
      return false;
    }
    return true;
  };
  // Either ending will do: a kill before the work took hold leaves the rerun a first run, while a
  // kill after the last change makes it a second one.
  const bool as_once = rerun.exit_code == 0 && as(after, false);
  const bool as_twice = rerun.exit_code == u.again_exit && as(u.again, done_but_survivable);
  if (!as_once && !as_twice) {
    std::string differing;
    // The list is always made against the single-run state. After a job already done it can also
    // name files that a second run rightly changes.
    for (const std::string& path : AllPaths(after, finished, finished)) {
      auto a = after.find(path);
      auto f = finished.find(path);
      if (a == after.end() || f == finished.end() || a->second != f->second) differing += " " + path;
    }
    result.broken.emplace_back(kRerunCompletes,
                               name + ": rerun exit " + std::to_string(rerun.exit_code) + ", differs in" + differing);
  }
  return result;
}

}  // namespace

// Keys are paths relative to the board's root, so snapshots of boards in different temporary
// folders can be compared. Folders are not recorded, only regular files.
Files Snapshot(const test::TestBoard& board) {
  Files files;
  std::error_code ec;
  const fs::path root = board.root();
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    files[fs::relative(it->path(), root).string()] = ReadWhole(it->path());
  }
  return files;
}

SuiteReport RunFaultSuite(const Scenario& scenario) {
  SuiteReport report;
  CountFolder counts;

  // The undisturbed run, counting its steps.
  Undisturbed u;
  Files& before = u.before;
  Files& after = u.after;
  {
    // The count must be read before the second run, and that run goes without the counting
    // setting. The order of the snapshots is what gives before, after and again their meaning.
    test::TestBoard board;
    scenario.prepare(board);
    before = Taken(scenario, board);
    const test::RunResult run = scenario.run(board, {"BRONT_TEST_FAULT=op=change,count=" + counts.File("steps")});
    report.undisturbed_exit = run.exit_code;
    report.undisturbed_out = run.out;
    after = Taken(scenario, board);
    report.steps = CountedSteps(counts.File("steps"));
    u.again_exit = scenario.run(board, {}).exit_code;
    u.again = Taken(scenario, board);
  }
  // The opens, locks, writes and flushes of the undisturbed run, each counted alone.
  for (auto [op, count] : {std::pair<const char*, int*>{"open", &report.opens}, {"lock", &report.locks},
                           {"write", &report.writes}, {"flush", &report.flushes}}) {
    // A used board would take another path through the program, so each count starts from a newly
    // prepared one. The numbers serve as step numbers for later runs, so a scenario must pass its
    // steps in the same order each time.
    test::TestBoard board;
    scenario.prepare(board);
    scenario.run(board, {std::string("BRONT_TEST_FAULT=op=") + op + ",count=" + counts.File(op)});
    *count = CountedSteps(counts.File(op));
  }

  struct Job {
    int step;
    Mode mode;
  };
  std::vector<Job> jobs;
  for (int step = 1; step <= report.steps; ++step) {
    for (Mode mode : {Mode::kFinal, Mode::kKill}) jobs.push_back({step, mode});
  }
  for (int open = 1; open <= report.opens; ++open) jobs.push_back({open, Mode::kTransient});
  for (int lock = 1; lock <= report.locks; ++lock) jobs.push_back({lock, Mode::kLock});
  for (int write = 1; write <= report.writes; ++write) jobs.push_back({write, Mode::kShortWrite});
  for (int flush = 1; flush <= report.flushes; ++flush) jobs.push_back({flush, Mode::kShortFlush});
  // Sized before the threads start and never resized, so each worker can write its own element
  // without a lock.
  std::vector<CaseResult> results(jobs.size());
  std::atomic<size_t> next{0};
  // hardware_concurrency may return 0 when the number is unknown; the clamp then still gives one
  // worker.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      // The atomic increment hands out each index once. Every worker stops at its first index past
      // the end.
      for (size_t i = next++; i < jobs.size(); i = next++) {
        results[i] = RunCase(scenario, u, jobs[i].step, jobs[i].mode);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Merging in job order keeps the report the same from run to run, whichever worker finished
  // first.
  for (size_t i = 0; i < jobs.size(); ++i) {
    for (auto& [invariant, detail] : results[i].broken) report.broken[invariant].push_back(detail);
    const std::string name = CaseName(jobs[i].mode, jobs[i].step);
    if (results[i].survived) report.survived.push_back(name);
    if (results[i].in_window) report.in_window.push_back(name);
    if (results[i].survivable_left) report.survivable_left.push_back(name);
  }
  return report;
}

// Every step from the first on fails with the given error, and the number of steps tried shows
// whether the program repeats them.
FullDiskReport RunOnFullDisk(const Scenario& scenario, const std::string& error) {
  FullDiskReport report;
  CountFolder counts;
  Files after;
  {
    test::TestBoard board;
    scenario.prepare(board);
    scenario.run(board, {"BRONT_TEST_FAULT=op=change,count=" + counts.File("steps")});
    // The raw snapshot is used because records are counted from real file sizes, which filtering
    // or normalizing could change.
    after = Snapshot(board);
    report.undisturbed_steps = CountedSteps(counts.File("steps"));
  }
  test::TestBoard board;
  scenario.prepare(board);
  const test::RunResult run =
      scenario.run(board, {"BRONT_TEST_FAULT=op=change,n=1,errno=" + error + ",repeat,count=" + counts.File("full")});
  report.exit_code = run.exit_code;
  report.out = run.out;
  report.steps_tried = CountedSteps(counts.File("full"));
  for (const auto& [path, bytes] : after) {
    auto size = scenario.record_sizes.find(UpperName(path));
    // Counts the records of all files on the finished board, whether the run wrote them or not. A
    // USER.LST of 4 records adds 4, and a file with no known record size adds 1.
    report.records_written += size == scenario.record_sizes.end() ? 1 : bytes.size() / size->second;
  }
  return report;
}

FullDiskReport ExpectAFullDiskIsNotRetried(const Scenario& scenario, int lock_attempts) {
  const FullDiskReport full = RunOnFullDisk(scenario);
  const FullDiskReport locked = RunOnFullDisk(scenario, "EAGAIN");
  std::printf("full disk: %d steps tried (retried as a lock: %d; undisturbed: %d, records: %zu)\n",
              full.steps_tried, locked.steps_tried, full.undisturbed_steps, full.records_written);
  EXPECT_NE(full.exit_code, 0) << full.out;
  // The bound leaves room for one try per record on top of the ordinary steps: with 12 records and
  // 9 steps, 21 tries pass and 22 fail.
  EXPECT_LE(static_cast<size_t>(full.steps_tried), full.records_written + full.undisturbed_steps);
  // The control for the bound above: the same steps failing with EAGAIN must reach at least
  // lock_attempts tries, which shows that retries do appear in the count.
  EXPECT_GE(locked.steps_tried, lock_attempts) << "a lock is still retried";
  return full;
}

void ExpectNoBrokenInvariant(const SuiteReport& report) {
  EXPECT_EQ(report.undisturbed_exit, 0) << report.undisturbed_out;
  // With no steps there would be no full disk or kill cases, and the suite would pass without
  // having tested them.
  EXPECT_GT(report.steps, 0) << "the undisturbed run passed no fault point";
  for (const auto& [invariant, cases] : report.broken) {
    std::string list;
    // At most eight cases are listed per invariant; with 11 broken, the ninth line reads "... 3
    // more". ADD_FAILURE does not stop the test, so the other invariants are still reported.
    for (size_t i = 0; i < cases.size() && i < 8; ++i) list += "\n  " + cases[i];
    if (cases.size() > 8) list += "\n  ... " + std::to_string(cases.size() - 8) + " more";
    ADD_FAILURE() << "broken: " << invariant << list;
  }
  // These lists are printed and do not fail the test. A test that allows none of them must check
  // the report itself, as DoorCountedOnce does with in_window.
  for (const std::string& name : report.survived) std::printf("survived with exit 0: %s\n", name.c_str());
  for (const std::string& name : report.in_window) std::printf("in a documented window: %s\n", name.c_str());
  for (const std::string& name : report.survivable_left) {
    std::printf("survivable files left as they were: %s\n", name.c_str());
  }
  std::printf(
      "fault points: %d steps x {full disk, kill} + %d opens x EAGAIN + %d locks x another holder + "
      "%d writes and %d flushes x full disk in the middle = %d cases\n",
      report.steps, report.opens, report.locks, report.writes, report.flushes,
      2 * report.steps + report.opens + report.locks + report.writes + report.flushes);
}

}  // namespace bront::faults
