// The two directory questions of the configuration builder and the keyboard
// line input they use.
#ifndef BRONT_BUILDER_PATH_QUESTIONS_H_
#define BRONT_BUILDER_PATH_QUESTIONS_H_

#include <string>

namespace bront {

class Console;

inline constexpr size_t kPathLineLimit = 255;

// A line typed on the local keyboard: one key already waiting (typed ahead on
// a terminal) is thrown away first; Backspace removes the last character and
// wipes it on the screen, the code 0 is ignored, Enter ends the line, any other
// key is appended (up to 255 characters) and echoed. End of input ends the
// program as Ctrl-Break does.
std::string ReadPathLine(Console& console);

// Asks for the directory of STATUS.DAT until `status_dir` (a parameter, or
// empty) names an existing directory holding STATUS.DAT. The result is upper
// case and ends in "\". A typed host path ("/...") is taken through the drive
// table.
void AskStatusDir(Console& console, std::string& status_dir);
// The same for the Hudson message base, whose directory must hold MSGINFO.BBS.
void AskHudsonDir(Console& console, std::string& hudson_dir);

}  // namespace bront

#endif  // BRONT_BUILDER_PATH_QUESTIONS_H_
