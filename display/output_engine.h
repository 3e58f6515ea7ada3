// PrintCoded: coded texts with TAG colour and macro codes, shown to a user.
#ifndef BRONT_DISPLAY_OUTPUT_ENGINE_H_
#define BRONT_DISPLAY_OUTPUT_ENGINE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/tag_status.h"
#include "formats/tag_user.h"

namespace bront {

class Console;
class Clock;

// The ANSI sequence for a PC text attribute (its low 8 bits): ESC "[0;", "5;"
// when the blink bit is set, the foreground, the background of bits 4-6, "m".
std::string AttrToAnsi(int16_t attribute);
// The visible-length measure of a coded text (below 1: nothing visible).
int16_t VisibleLength(std::string_view coded_text);

// The prompt shown when output pauses, set at start-up: colour codes 9, 7, 4,
// 5, 4, 7, 9 around "Press Any Key".
inline constexpr std::string_view kPausePromptText =
    "\x03" "9]\x03" "7-=\x03" "4(\x03" "5Press Any Key\x03" "4)\x03" "7=-\x03" "9[";

class OutputEngine {
 public:
  OutputEngine(Console& console, const Clock& clock);
  // Macros expanded, colour codes turned into ANSI sequences (or dropped for a
  // user without ANSI colour), every other character through SendText; a form
  // feed clears the local screen and byte 16 pauses for a key.
  void PrintCoded(std::string_view text, const TagUser& user, const TagStatus& status, int port);
  std::string pause_prompt{kPausePromptText};

 private:
  void Pause(const TagUser& user, const TagStatus& status, int port);

  Console& console_;
  const Clock& clock_;
};

}  // namespace bront

#endif  // BRONT_DISPLAY_OUTPUT_ENGINE_H_
