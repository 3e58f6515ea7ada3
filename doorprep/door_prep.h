// brontel's main line: checks, banner, reads of the board's files, then the
// door file writer.
#ifndef BRONT_DOORPREP_DOOR_PREP_H_
#define BRONT_DOORPREP_DOOR_PREP_H_

#include <string>
#include <vector>

namespace bront {

class Clock;
class Console;

// Runs one door preparation with the board's eleven parameters; returns the
// exit code (doorprep/door_exit_codes.h).
int RunDoorPrep(const std::vector<std::string>& args, Console& console, const Clock& clock);

}  // namespace bront

#endif  // BRONT_DOORPREP_DOOR_PREP_H_
