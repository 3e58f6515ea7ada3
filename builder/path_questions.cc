#include "builder/path_questions.h"

#include <optional>
#include <string_view>
#include <vector>

#include "builder/build_run.h"
#include "display/console.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/terminal.h"
#include "services/text.h"

namespace bront {
namespace {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;

// What one of the two questions says and checks.
struct DirectoryQuestion {
  std::string_view prompt;
  std::vector<std::string_view> blank_answer_lines;
  std::string_view required_file;
  std::string_view missing_file_text;
};

// The screen is cleared and the complaint printed in yellow on black.
void Complain(Console& console, const std::vector<std::string_view>& lines) {
  console.ClearScreen();
  console.SetTextAttribute(kYellowOnBlack);
  for (std::string_view line : lines) console.PrintLine(line);
}

// A relative folder ("..\TAG", "MSG", "\TAG") names the same folder as its
// full form from the current directory, and only the full form can be
// compared with the paths TAG stores or be used by the door from another
// directory. A host path that no drive holds stays as given (and is refused).
std::string FullFolder(const std::string& dir) {
  if (dir.front() == '/') return dir;
  const std::optional<std::string> full = Drives().FullDosPath(dir);
  return full ? *full : dir;
}

void AskDirectory(Console& console, std::string& dir, const DirectoryQuestion& question) {
  while (true) {
    if (dir.empty()) {
      console.Print(question.prompt);
      dir = DosFormOfArgument(ReadPathLine(console));
    }
    if (dir.empty()) {
      Complain(console, question.blank_answer_lines);
      continue;
    }
    dir = WithBackslash(UpperCaseText(FullFolder(dir)));
    if (!DirectoryExists(dir)) {
      Complain(console, {dir + " Is an Invalid Directory Please Try Again!"});
      dir.clear();
      continue;
    }
    if (!FileExists(dir + std::string(question.required_file))) {
      Complain(console, {dir + std::string(question.missing_file_text) + "Check and Try Again!"});
      dir.clear();
      continue;
    }
    return;
  }
}

}  // namespace

std::string ReadPathLine(Console& console) {
  // Typed ahead on a terminal, a stray key is thrown away; from a pipe or a
  // file every byte waiting is part of the answers.
  if (StandardInputIsTerminal() && console.KeyPressed()) console.ReadKey();
  std::string line;
  while (true) {
    const uint8_t key = console.ReadKey();
    if (key == kEnter) return line;
    if (key == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        console.WriteLocal("\b \b");
      }
    } else if (key != 0 && line.size() < kPathLineLimit) {
      line += static_cast<char>(key);
      console.WriteLocal(std::string(1, static_cast<char>(key)));
    }
  }
}

void AskStatusDir(Console& console, std::string& status_dir) {
  AskDirectory(console, status_dir,
               {"Please Enter Path To STATUS.DAT =-> ",
                {"Please Enter  A Path To STATUS.DAT .. And I Know It Ain't BLANK!"},
                "STATUS.DAT",
                " Does Not Contain STATUS.DAT.."});
}

void AskHudsonDir(Console& console, std::string& hudson_dir) {
  AskDirectory(console, hudson_dir,
               {"Please Enter Path To Your Hudson Message Base =-> ",
                {"Please Enter Path To Hudson Base And I Know It Ain't BLANK!",
                 "Please Check Path For MsgInfo.Dat And Try Again.."},
                "MSGINFO.BBS",
                " Does Not Contain Hudson Base Files.."});
}

}  // namespace bront
