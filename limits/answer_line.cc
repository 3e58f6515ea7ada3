#include "limits/answer_line.h"

#include "display/console.h"

namespace bront {

namespace {
constexpr uint8_t kExtendedKey = 0;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kDelete = 127;
}  // namespace

void AnswerReader::DiscardWaitingKeys() {
  // Port 0: the local keyboard only. Keys from a pipe are a script of answers and stay.
  console_.FlushInput(0);
}

std::string AnswerReader::ReadLine() {
  std::string line;
  for (;;) {
    uint8_t key = console_.ReadKey();
    if (key == kCarriageReturn || key == kLineFeed) {
      console_.Print("\r\n");
      return line;
    }
    if (key == kBackspace || key == kDelete) {
      if (!line.empty()) {
        line.pop_back();
        console_.Print("\b \b");
      }
      continue;
    }
    if (key == kExtendedKey) {
      console_.ReadKey();  // the scan code of an arrow or function key
      continue;
    }
    if (key < ' ') continue;
    if (line.size() < kLongestAnswer) {
      line.push_back(static_cast<char>(key));
      console_.Print(std::string(1, static_cast<char>(key)));
    }
  }
}

}  // namespace bront
