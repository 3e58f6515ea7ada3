// Keeps brontsample from writing over anything it did not write itself. A
// board it writes carries a marker file in its top folder listing every
// folder and file of the board; only such a board may be written over, and
// only when asked for, and only while it holds nothing else.
#ifndef BRONT_TOOLS_SAMPLE_FOLDER_H_
#define BRONT_TOOLS_SAMPLE_FOLDER_H_

#include <string>
#include <vector>

namespace bront {

// The marker's name in the board's top folder (drive C:'s root).
inline constexpr const char* kSampleMarkerName = "BRONTSMP.TXT";

// Empty when a board may be written into `root`: the folder is missing or
// empty, or, with `replace`, it holds the marker and nothing the marker does
// not list. Else one sentence saying why not; nothing is changed either way.
// `listed` receives what the marker lists (empty without one).
std::string CheckSampleFolder(const std::string& root, bool replace, std::vector<std::string>* listed);

// Writes the marker listing `paths` (relative, '/'-separated) through a
// complete new file renamed over the old one. False, with `error`, when it
// cannot be written.
bool WriteSampleMarker(const std::string& root, const std::vector<std::string>& paths, std::string* error);

// Removes what `old_paths` lists and `new_paths` does not: files first, then
// folders deepest first, a folder only when it is empty.
void RemoveLeftovers(const std::string& root, const std::vector<std::string>& old_paths,
                     const std::vector<std::string>& new_paths);

}  // namespace bront

#endif  // BRONT_TOOLS_SAMPLE_FOLDER_H_
