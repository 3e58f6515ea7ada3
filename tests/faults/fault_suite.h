// Runs a program with a fault at each step that changes a file in turn and
// checks what every fault leaves: first counting runs find the steps, then
// each step fails once with a final error (a full disk) and once ends the
// process there (a kill), each write and each flush fails once after half its
// bytes reached the file (a disk that fills up in the middle of it), each
// open fails once with EAGAIN and each lock meets once a lock another node
// holds for a moment. After each, a run without the fault must end as an
// undisturbed run.
#ifndef BRONT_TESTS_FAULTS_FAULT_SUITE_H_
#define BRONT_TESTS_FAULTS_FAULT_SUITE_H_

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/test_board.h"

namespace bront::faults {

// Every regular file below the board's root, by its path below the root.
using Files = std::map<std::string, std::string>;
Files Snapshot(const test::TestBoard& board);

struct Scenario {
  // Puts the board as it stands before the run (it may run programs undisturbed).
  std::function<void(const test::TestBoard&)> prepare;
  // Runs the program once, with `fault_env` added to its environment.
  std::function<test::RunResult(const test::TestBoard&, const std::vector<std::string>& fault_env)> run;
  // Record sizes by file name (upper case, no folder), for the torn-record check.
  std::map<std::string, size_t> record_sizes;
  // Files that a failure the program legitimately survives (exit 0) may
  // leave as they were; every other file must then be complete and new.
  std::set<std::string> survivable;
  // Bytes that differ between two undisturbed runs (a login time), blanked
  // before files are compared.
  std::function<void(const std::string& path, std::string& bytes)> normalize;
  // When not empty, only these files (upper-case names) are checked.
  std::set<std::string> only_files;
  // A window the program documents: a kill in it leaves `written` (upper-case
  // name) complete and new and `pending` still old, and a rerun then ends as
  // an undisturbed run but for `costs`, which names what the rerun may leave
  // different in a file: true when `got` differs from the undisturbed
  // `expected` only there.
  struct Window {
    std::string written;
    std::string pending;
    std::function<bool(const std::string& name, const std::string& expected, const std::string& got)> costs;
  };
  std::vector<Window> windows;
  // Files (upper-case names) that neither the board before nor the board
  // after holds, which a faulted run may leave for the next run to finish
  // and remove (an update's journal and its mark).
  std::set<std::string> leftovers;
  // Files the program updates in place record by record, also while it
  // rebuilds them whole (the users files the door keeps open): a fault in a
  // rebuild legitimately leaves a mix, so instead of old-or-new they are
  // checked to hold whole records only; the rerun must still complete them.
  std::set<std::string> in_place;
};

// The invariants, named as the reports name them.
inline constexpr char kOldOrNew[] = "every file is its old bytes or its complete new bytes";
inline constexpr char kWholeRecords[] = "no record is torn (each is its old or its new record)";
inline constexpr char kFailureReported[] = "a final fault gives an exit code other than 0";
inline constexpr char kTransientWaitedOut[] = "a fault another node can clear is waited out";
inline constexpr char kKilledAtPoint[] = "a kill at the step ends the run there";
inline constexpr char kRerunCompletes[] = "a rerun without the fault ends as an undisturbed run";

struct SuiteReport {
  int steps = 0;  // steps of the undisturbed run that change a file
  int opens = 0;  // its opens
  int locks = 0;  // its lock steps
  int writes = 0;  // its writes that go to a file at once
  int flushes = 0;  // its flushes of buffered writes
  int undisturbed_exit = -1;
  std::string undisturbed_out;
  // Failed invariant -> the cases that broke it.
  std::map<std::string, std::vector<std::string>> broken;
  // The final-fault cases the program survived with exit 0.
  std::vector<std::string> survived;
  // The cases that fell in a documented window, and those that left a
  // survivable file as it was (the job otherwise done; the rerun then has
  // nothing to do and must change nothing).
  std::vector<std::string> in_window;
  std::vector<std::string> survivable_left;
};

SuiteReport RunFaultSuite(const Scenario& scenario);

// A disk that is full from the first changing step on, each step failing
// with `error` (ENOSPC; EAGAIN shows what retrying every step would cost).
struct FullDiskReport {
  int undisturbed_steps = 0;  // changing steps of an undisturbed run
  int steps_tried = 0;        // changing steps tried on the full disk
  size_t records_written = 0;  // records (text files: 1) of all files an undisturbed run leaves
  int exit_code = -1;
  std::string out;
};
FullDiskReport RunOnFullDisk(const Scenario& scenario, const std::string& error = "ENOSPC");

// The scenario on a disk full from its first change, and on one where every
// change meets a lock-like EAGAIN: prints both counts and checks that the full
// disk ends the run (exit other than 0) with each step tried at most once,
// while EAGAIN is tried at least `lock_attempts` times. The full disk's
// report, for the checks of each program's own.
FullDiskReport ExpectAFullDiskIsNotRetried(const Scenario& scenario, int lock_attempts);

// GoogleTest failures for the report: one per broken invariant.
void ExpectNoBrokenInvariant(const SuiteReport& report);

}  // namespace bront::faults

#endif  // BRONT_TESTS_FAULTS_FAULT_SUITE_H_
