/*
 * Runs a small state machine over single bytes and turns them into cursor, erase and colour calls
 * on a Screen. WriteChar remembers the previous byte, so ESC followed by '[' opens a sequence.
 * Parameter text then gathers in params_ until a final letter hands it to Execute, which takes
 * numbers off its front with NextParam. The state lasts between calls, so the bytes of one stream
 * must reach the same object in order.
 */
#include "display/ansi_interpreter.h"

#include <string_view>

#include "display/screen.h"
#include "services/text.h"

namespace bront {
namespace {

constexpr uint8_t kEscape = 27;

bool IsFinal(uint8_t c) {
  return std::string_view("ABCDFHJKmsu").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsParameter(uint8_t c) { return (c >= '0' && c <= '9') || c == ';'; }

// ANSI colour number to PC colour number (red and blue change places).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A count for the cursor moves: 1 when below 1, taken modulo 256.
int MoveCount(int16_t n) { return (n < 1 ? 1 : n) % 256; }

}  // namespace

int16_t NextParam(std::string& params) {
  if (params.empty()) return 0;
  size_t semicolon = params.find(';');
  std::string part = params.substr(0, semicolon);
  // A semicolon at the end leaves nothing behind, so "007;" counts as one number.
  params.erase(0, semicolon == std::string::npos ? params.size() : semicolon + 1);
  long long value = 0;
  if (!ParseDecimal(part, &value) || value < INT16_MIN || value > INT16_MAX) return 0;
  return static_cast<int16_t>(value);
}

void AnsiInterpreter::WriteChar(uint8_t c) {
  // Control characters inside a sequence end it without taking effect. An ESC there still lands in
  // previous_, so a '[' after it opens a new sequence.
  if (in_sequence_ && enabled_) {
    if (IsFinal(c)) {
      Execute(c);
      in_sequence_ = false;
    } else if (IsParameter(c) && params_.size() < kMaxParams) {
      params_ += static_cast<char>(c);
    } else {
      in_sequence_ = false;  // a malformed sequence ends here and is dropped
    }
  } else if (c < 32) {
    switch (c) {
      case 7: screen_.Bell(); break;
      case 8: screen_.Backspace(); break;
      case 10: screen_.LineFeed(); break;
      case 13: screen_.CarriageReturn(); break;
      case 12: screen_.ClearWindow(); break;
      case kEscape:
        // An ESC is held back until the next byte shows its meaning; a second ESC draws the first
        // and is held in its turn.
        if (previous_ == kEscape) screen_.AdvancingWrite(kEscape);
        break;
      default: break;
    }
  } else if (previous_ == kEscape) {
    if (c == '[' && enabled_) {
      in_sequence_ = true;
      params_.clear();
    } else {
      screen_.AdvancingWrite(kEscape);
      screen_.AdvancingWrite(c);
    }
  } else {
    screen_.AdvancingWrite(c);
  }
  previous_ = c;
}

void AnsiInterpreter::MoveCursor(int columns, int rows) {
  screen_.SetCursor(screen_.cursor_column() + columns, screen_.cursor_row() + rows);
}

void AnsiInterpreter::Execute(uint8_t final_character) {
  switch (final_character) {
    case 'A': MoveCursor(0, -MoveCount(NextParam(params_))); break;
    case 'B': MoveCursor(0, MoveCount(NextParam(params_))); break;
    case 'C': MoveCursor(MoveCount(NextParam(params_)), 0); break;
    case 'D': MoveCursor(-MoveCount(NextParam(params_)), 0); break;
    case 'H':
    case 'F': {
      // The row comes first in the text, and separate statements fix that order, which function
      // arguments would not: "5;10" is row 5, column 10.
      int row = NextParam(params_);
      int column = NextParam(params_);
      screen_.GotoWindowPosition(column < 1 ? 1 : column, row < 1 ? 1 : row);
      break;
    }
    case 'J':
      if (NextParam(params_) == 2) screen_.ClearWindow();
      break;
    case 'K': screen_.ClearToEndOfLine(); break;
    case 'm': SelectGraphicRendition(); break;
    case 's':
      saved_column_ = static_cast<uint16_t>(screen_.WindowColumn());
      saved_row_ = static_cast<uint16_t>(screen_.WindowRow());
      break;
    case 'u':
      if (saved_column_ > 0 && saved_row_ > 0) screen_.GotoWindowPosition(saved_column_, saved_row_);
      break;
    default: break;
  }
}

void AnsiInterpreter::SelectGraphicRendition() {
  // Tested before the loop, which would not run for an empty text: "[m" restores the screen's
  // normal attribute, while "[0m" sets 7.
  if (params_.empty()) {
    screen_.set_attribute(screen_.normal_attribute());
    return;
  }
  while (!params_.empty()) {
    int16_t n = NextParam(params_);
    // Only the low 8 bits count, so 287 acts as 31.
    uint8_t p = static_cast<uint8_t>(n < 0 ? 0 : n);
    // Bits 0 to 2 hold the foreground, bit 3 the intensity, bits 4 to 6 the background and bit 7
    // blink.
    uint8_t a = screen_.attribute();
    if (p == 0) {
      a = 7;
    } else if (p == 1) {
      a |= 0x08;
    } else if (p == 2) {
      a &= 0xF7;
    } else if (p == 5 || p == 6) {
      a |= 0x80;
    } else if (p == 7) {
      // Swaps the two colours and keeps intensity and blink: 0x1C becomes 0x49.
      a = static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
    } else if (p == 8) {
      // Intensity must go too, or the text would stand out from its background: 0x9C becomes 0x11.
      a = static_cast<uint8_t>((a & 0x70) | ((a >> 4) & 0x07));
    } else if (p >= 30 && p <= 37) {
      a = static_cast<uint8_t>((a & 0xF8) | kAnsiToPc[p - 30]);
    } else if (p >= 40 && p <= 47) {
      a = static_cast<uint8_t>((a & 0x8F) | (kAnsiToPc[p - 40] << 4));
    }
    // Stored on each turn because the next number builds on it: from 7, "1;31;44" goes through
    // 0x0F and 0x0C to 0x1C.
    screen_.set_attribute(a);
  }
}

}  // namespace bront
