// Shows the local screen on a terminal: only what changed is drawn, each
// cell's byte as its CP437 glyph in UTF-8 with the cell's colours. The screen
// sits on the terminal's own lines from where the program started, so a full
// screen scroll or clear pushes the old lines into the terminal's scroll-back
// instead of erasing them; the end leaves the cursor below the last line
// written. Text written line after line goes out as text and line feeds, with
// cursor sequences only where a move needs them. Needs a terminal of at least
// 80x25.
#ifndef BRONT_DISPLAY_TERMINAL_RENDERER_H_
#define BRONT_DISPLAY_TERMINAL_RENDERER_H_

#include <array>
#include <cstdint>
#include <string>

#include "display/screen.h"

namespace bront {

// The SGR sequence a terminal gets for a PC attribute: black background and
// light grey on black are the terminal's default colours, intensity is the
// bright foreground, blink is blink.
std::string TerminalColourSequence(uint8_t attribute);

class TerminalRenderer : public ScreenRenderer {
 public:
  // `colours` false: characters and positions only (NO_COLOR). `cursor_moves`
  // false (TERM=dumb): no escape sequence at all, colours off too; a move up
  // starts a new line and writes the row again from its start.
  // `abrupt_sink`: where an abrupt end writes the bytes already drawn but not
  // written yet (nothing when null).
  TerminalRenderer(OutputSink sink, bool colours, bool cursor_moves = true, AbruptEndSink abrupt_sink = nullptr);

  void WillScroll(const Screen& before, const Window& window) override;
  void WillClear(const Screen& before, const Window& window) override;
  void Bell() override;
  void Present(const Screen& screen) override;
  void Finish(const Screen& screen) override;
  void WritePendingAtAbruptEnd() const noexcept override;
  bool on_terminal() const override { return true; }

 private:
  Cell Visible(const Cell& cell) const;
  Cell& Shown(int column, int row) { return shown_[static_cast<size_t>(row * Screen::kColumns + column)]; }
  void DrawChanges(const Screen& screen);
  void DrawCell(int column, int row, const Cell& cell);
  void MoveTo(int column, int row);
  // Writes the shown cells from_column .. to_column-1 of the cursor's row again
  // to move the cursor over them; false (nothing written) when one of them is
  // in another attribute than the one selected.
  bool RewriteShown(int from_column, int to_column);
  bool LooksTheSameRewritten(const Cell& shown) const;
  // Makes terminal line `row` of the page (all blank from there down) the
  // first row of a new page, the cursor at its start.
  void StartPageAt(int row);
  // Without cursor moves: screen row `row` goes on a new terminal line,
  // written again up to `column`; the rows below it are drawn again later.
  void RestartRowBelow(int row, int column);
  void SelectAttribute(uint8_t attribute);
  void ResetAttribute();
  int LowestUsedRow();
  void BlankShownRows(int from_row);
  void Flush();

  OutputSink sink_;
  AbruptEndSink abrupt_sink_;
  bool colours_;
  bool cursor_moves_;
  // What the terminal shows for each cell of the screen.
  std::array<Cell, Screen::kColumns * Screen::kRows> shown_{};
  // Rows 0 .. rows_-1 exist as terminal lines below the screen's first line.
  int rows_ = 1;
  // The terminal's cursor in screen coordinates; column -1 = not known (after
  // the last column, or at start).
  int column_ = -1;
  int row_ = 0;
  int attribute_ = -1;  // the attribute last selected on the terminal; -1 = not known
  std::string out_;
};

}  // namespace bront

#endif  // BRONT_DISPLAY_TERMINAL_RENDERER_H_
