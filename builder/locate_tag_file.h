// The builder's own search for a TAG file: the status record's directories,
// then the directory of STATUS.DAT. Unlike FindTagFileDir it never looks
// along the search path.
#ifndef BRONT_BUILDER_LOCATE_TAG_FILE_H_
#define BRONT_BUILDER_LOCATE_TAG_FILE_H_

#include <string>
#include <string_view>

#include "formats/tag_status.h"

namespace bront {

// The first of PathD, PathC, PathA (as stored, no backslash added) and
// `status_dir` for which FileExists(directory + name) holds; empty when none
// does, and the callers then use the bare name in the current directory.
std::string LocateTagFile(const TagStatus& status, std::string_view name, std::string_view status_dir);

}  // namespace bront

#endif  // BRONT_BUILDER_LOCATE_TAG_FILE_H_
