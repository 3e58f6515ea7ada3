// The sysop's typed answers at the limit editor's prompts.
#ifndef BRONT_LIMITS_ANSWER_LINE_H_
#define BRONT_LIMITS_ANSWER_LINE_H_

#include <cstddef>
#include <string>

namespace bront {

class Console;

inline constexpr size_t kLongestAnswer = 255;

// Reads answer lines key by key from the local keyboard, echoing what is typed.
class AnswerReader {
 public:
  explicit AnswerReader(Console& console) : console_(console) {}

  // Throws away the keys typed at the terminal before a prompt appeared.
  void DiscardWaitingKeys();
  // Keys up to Enter (CR; an LF from a pipe is Enter too). Backspace (8 or 127) removes the last
  // character and rubs it out on the screen; other control keys are ignored,
  // and so is the scan code after a 0 (an extended key). At most
  // kLongestAnswer characters are kept. Enter moves to the next line.
  // At the end of input the console ends the program as Ctrl-Break does.
  std::string ReadLine();

 private:
  Console& console_;
};

}  // namespace bront

#endif  // BRONT_LIMITS_ANSWER_LINE_H_
