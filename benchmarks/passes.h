// The long passes called as the programs call them, on a sample board whose
// drive C: is the host folder `root` (tools/sample_board.h gives the layout).
// Each prints a line on standard error and returns false when the pass did
// not do all its work.
#ifndef BRONT_BENCHMARKS_PASSES_H_
#define BRONT_BENCHMARKS_PASSES_H_

#include <string>

namespace bront::bench {

// brontel's full rebuild: USERS.BBS written in place, ALIAS.BBS recreated.
bool RunFullRebuild(const std::string& root);
// brontcfg's users file synchronisation; USERS.BBS must be short of at least
// one user, so that it rebuilds.
bool RunCompareAndRebuild(const std::string& root);
// brontcfg's file areas: FILECFG.DAT and a FILES.BBS for every file board.
bool RunFileAreas(const std::string& root);

}  // namespace bront::bench

#endif  // BRONT_BENCHMARKS_PASSES_H_
