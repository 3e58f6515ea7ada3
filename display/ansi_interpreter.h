// The local ANSI interpreter: characters sent to the caller are drawn on the
// local screen as an ANSI terminal would show them (cursor, erase,
// save/restore and colour sequences, and the usual control characters).
#ifndef BRONT_DISPLAY_ANSI_INTERPRETER_H_
#define BRONT_DISPLAY_ANSI_INTERPRETER_H_

#include <cstdint>
#include <string>

namespace bront {

class Screen;

// Takes the number before the first ';' off `params` (with the ';'): 0 for an
// empty text, an empty part or a part that is not a 16-bit number.
int16_t NextParam(std::string& params);

class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(Screen& screen) : screen_(screen) {}

  // AnsiWriteChar: one character; a sequence may span several calls.
  void WriteChar(uint8_t c);

  // Escape sequences are recognised only while enabled (AnsiEnabled).
  bool enabled() const { return enabled_; }
  void set_enabled(bool on) { enabled_ = on; }

 private:
  static constexpr size_t kMaxParams = 255;

  void Execute(uint8_t final_character);
  void SelectGraphicRendition();
  void MoveCursor(int columns, int rows);

  Screen& screen_;
  bool enabled_ = true;
  bool in_sequence_ = false;
  std::string params_;
  uint8_t previous_ = 0;
  uint16_t saved_column_ = 0;  // 1-based window position; 0 = nothing saved
  uint16_t saved_row_ = 0;
};

}  // namespace bront

#endif  // BRONT_DISPLAY_ANSI_INTERPRETER_H_
