// The local screen: 80x25 cells of character and PC attribute, a current
// window, the cursor and the current attribute, with the operations the
// console unit and the ANSI interpreter draw with. A ScreenRenderer watches
// it and shows it somewhere (a terminal, plain text, memory).
#ifndef BRONT_DISPLAY_SCREEN_H_
#define BRONT_DISPLAY_SCREEN_H_

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace bront {

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 7;
  bool operator==(const Cell&) const = default;
};

// Inclusive, 0-based screen coordinates.
struct Window {
  int left = 0;
  int top = 0;
  int right = 79;
  int bottom = 24;
  bool operator==(const Window&) const = default;
};

class Screen;

// Where a renderer's bytes go (standard output, a test's string).
using OutputSink = std::function<void(std::string_view bytes)>;
// Where a renderer's bytes go when the process ends abruptly: called from a
// signal handler, so it must be async-signal-safe (write(2), no allocation,
// no locks), as WriteStandardOutput is.
using AbruptEndSink = void (*)(std::string_view bytes);

// Told what happens on the screen. Every call has a do-nothing default, so a
// renderer implements only what its medium needs.
class ScreenRenderer {
 public:
  virtual ~ScreenRenderer() = default;
  // The renderer now shows `screen`, which outlives it: a renderer that must
  // know the cursor between presentations may keep it.
  virtual void Attach(const Screen& /*screen*/) {}
  // A character was put at the cursor by an advancing write.
  virtual void CharacterShown(uint8_t /*character*/) {}
  // A line feed was carried out.
  virtual void LineFed() {}
  // The cursor was put on another row by positioning (cursor moves, GotoXY,
  // restore); line feeds, wraps, backspaces and clears do not count.
  virtual void RowChanged() {}
  // The window is about to scroll up one line / be cleared; `before` is the
  // screen as it still is.
  virtual void WillScroll(const Screen& /*before*/, const Window& /*window*/) {}
  virtual void WillClear(const Screen& /*before*/, const Window& /*window*/) {}
  virtual void Bell() {}
  // Brings the view up to date; called after every console operation.
  virtual void Present(const Screen& /*screen*/) {}
  // The program ends: leave the view tidy (cursor on a fresh line).
  virtual void Finish(const Screen& /*screen*/) {}
  // The process ends abruptly (from a signal handler, while no console
  // operation is under way): writes through the renderer's abrupt-end sink
  // what it has already made ready but not written, without allocating or
  // changing anything. What still needs drawing is given up.
  virtual void WritePendingAtAbruptEnd() const noexcept {}
  // True when the view is a terminal a person watches (waits and tones are kept).
  virtual bool on_terminal() const { return false; }
};

class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  // The attribute found on the host at start: light grey on black.
  static constexpr uint8_t kStartAttribute = 7;

  Screen();

  // May be null; not owned.
  void set_renderer(ScreenRenderer* renderer) { renderer_ = renderer; }

  const Cell& At(int column, int row) const;
  // The 80 characters of a row.
  std::string RowText(int row) const;

  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }
  // Sets the cursor, clamped to the window.
  void SetCursor(int column, int row);
  // 1-based position inside the window; a position outside it is ignored.
  void GotoWindowPosition(int column, int row);
  // 1-based cursor position inside the window.
  int WindowColumn() const { return cursor_column_ - window_.left + 1; }
  int WindowRow() const { return cursor_row_ - window_.top + 1; }

  const Window& window() const { return window_; }
  // Narrows the window (1-based, as the console unit's Window call) and homes
  // the cursor; bounds outside the screen or crossed are ignored.
  void SetWindow(int left, int top, int right, int bottom);

  uint8_t attribute() const { return attribute_; }
  void set_attribute(uint8_t attribute) { attribute_ = attribute; }
  // The attribute the screen had at start, blink bit cleared.
  uint8_t normal_attribute() const { return normal_attribute_; }

  // Writes the character with the current attribute at the cursor, cursor kept.
  void PutAtCursor(uint8_t character);
  // PutAtCursor, then one column right, to the next row, or a scroll.
  void AdvancingWrite(uint8_t character);
  void CarriageReturn();
  void LineFeed();
  // One cell back (to the right column of the row above at the left edge), blanked.
  void Backspace();
  void Bell();
  // Scrolls the window up one line; the new bottom line is blank in the current attribute.
  void ScrollUp();
  // Blanks the window in the current attribute and homes the cursor.
  void ClearWindow();
  // Blanks from the cursor to the window's right column.
  void ClearToEndOfLine();

 private:
  Cell& CellAt(int column, int row);
  void MoveTo(int column, int row);

  std::array<Cell, kColumns * kRows> cells_{};
  Window window_;
  int cursor_column_ = 0;
  int cursor_row_ = 0;
  uint8_t attribute_ = kStartAttribute;
  uint8_t normal_attribute_ = kStartAttribute & 0x7F;
  ScreenRenderer* renderer_ = nullptr;
};

}  // namespace bront

#endif  // BRONT_DISPLAY_SCREEN_H_
