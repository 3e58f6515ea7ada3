// Before brontcfg writes anything: a run that would find none of the message
// areas, or none of the file areas, where the files it would replace hold
// some, is most likely a run with the drive table not set (TAG's paths then
// name folders that do not exist). It stops with every old file kept.
#ifndef BRONT_BUILDER_AREA_GUARD_H_
#define BRONT_BUILDER_AREA_GUARD_H_

#include <cstdint>
#include <string_view>

namespace bront {

struct BuildRun;

// The areas (records whose name is not empty) of the area file at `path`
// (MSGCFG.DAT or FILECFG.DAT, `record_size` bytes a record), read in `mode`;
// 0 when it is missing or unreadable.
int64_t NamedAreasIn(std::string_view path, size_t record_size, uint8_t mode);

// Counts the message boards this run would write and the file boards whose
// list it would find; when either is 0 while the old MSGCFG.DAT or
// FILECFG.DAT holds areas, says so (naming the drive table) and stops the
// run with kNoAreasFoundExitCode. MBOARDS.DAT must be open in the run.
void RefuseToLoseAllAreas(BuildRun& run);

}  // namespace bront

#endif  // BRONT_BUILDER_AREA_GUARD_H_
