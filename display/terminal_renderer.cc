#include "display/terminal_renderer.h"

#include <algorithm>
#include <utility>

#include "display/cp437.h"

namespace bront {
namespace {

// PC colour number to ANSI colour number (red and blue change places).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr Window kFullScreen{};
constexpr Cell kBlank{};
constexpr uint8_t kBackgroundBits = 0x70;
// A move this many columns left or fewer is made by backspaces, no longer
// than a cursor sequence; a longer one starts again from the left edge.
constexpr int kLongestBackspacing = 4;

std::string Csi(int count, char final_character) {
  return "\x1b[" + std::to_string(count) + final_character;
}

}  // namespace

std::string TerminalColourSequence(uint8_t attribute) {
  int foreground = attribute & 0x07;
  int background = (attribute >> 4) & 0x07;
  bool bright = (attribute & 0x08) != 0;
  std::string sequence = "\x1b[0;";
  if (attribute & 0x80) sequence += "5;";
  if (foreground == 7 && background == 0 && !bright) {
    sequence += "39";
  } else {
    sequence += std::to_string((bright ? 90 : 30) + kPcToAnsi[foreground]);
  }
  // Appended piece by piece: ";" + a number trips a wrong -Wrestrict of GCC 12 at -O3.
  sequence += ';';
  sequence += std::to_string(background == 0 ? 49 : 40 + kPcToAnsi[background]);
  return sequence + "m";
}

TerminalRenderer::TerminalRenderer(OutputSink sink, bool colours, bool cursor_moves, AbruptEndSink abrupt_sink)
    : sink_(std::move(sink)),
      abrupt_sink_(abrupt_sink),
      colours_(colours && cursor_moves),
      cursor_moves_(cursor_moves) {}

Cell TerminalRenderer::Visible(const Cell& cell) const {
  Cell visible = cell;
  if (visible.character == 0) visible.character = ' ';  // both show as a blank
  // A blank on black looks the same in any foreground colour, blinking or not:
  // it is the terminal's own blank, so a clear in the text colour draws nothing.
  bool plain_blank = visible.character == ' ' && (visible.attribute & kBackgroundBits) == 0;
  if (!colours_ || plain_blank) visible.attribute = kBlank.attribute;
  return visible;
}

void TerminalRenderer::SelectAttribute(uint8_t attribute) {
  if (!colours_ || attribute_ == attribute) return;
  out_ += TerminalColourSequence(attribute);
  attribute_ = attribute;
}

void TerminalRenderer::ResetAttribute() {
  if (!colours_ || attribute_ == kBlank.attribute) return;
  out_ += "\x1b[0m";
  attribute_ = kBlank.attribute;
}

// Text written line after line reaches the terminal as text: a move down is
// made by line feeds, a short move left by backspaces and a move right by
// writing again what the cells show, wherever that looks the same. Cursor
// sequences are left for the moves that need them (up, and right over cells
// in other colours).
void TerminalRenderer::MoveTo(int column, int row) {
  if (row >= rows_) {
    // Rows below the last terminal line are made by line feeds, which scroll
    // the terminal when it is full; new lines come in the default colours.
    MoveTo(0, rows_ - 1);
    ResetAttribute();
    while (rows_ <= row) {
      out_ += "\r\n";
      ++rows_;
    }
    row_ = row;
    column_ = 0;
  } else if (row < row_ && !cursor_moves_) {
    RestartRowBelow(row, column);
    return;
  } else if (row < row_) {
    out_ += Csi(row_ - row, 'A');
    row_ = row;
  } else if (row > row_) {
    // The line exists: the feeds only move the cursor.
    for (; row_ < row; ++row_) out_ += "\r\n";
    column_ = 0;
  }
  if (column_ == column) return;
  if (column_ >= 0 && column < column_ && column_ - column <= kLongestBackspacing) {
    out_.append(static_cast<size_t>(column_ - column), '\b');
    column_ = column;
    return;
  }
  if (column_ < 0 || column < column_) {
    out_ += '\r';
    column_ = 0;
  }
  if (RewriteShown(column_, column)) return;
  out_ += Csi(column - column_, 'C');
  column_ = column;
}

void TerminalRenderer::RestartRowBelow(int row, int column) {
  out_ += "\r\n";
  // The terminal's lines from here down stand for rows `row` and below; what
  // they showed is gone from view, so those rows count as blank, and the
  // cells before `column` (unchanged) are written again.
  std::fill(shown_.begin() + static_cast<std::ptrdiff_t>(row + 1) * Screen::kColumns, shown_.end(), kBlank);
  rows_ = row + 1;
  row_ = row;
  column_ = 0;
  std::string again;
  for (int x = 0; x < column; ++x) again += Cp437Glyph(Shown(x, row).character);
  for (int x = column; x < Screen::kColumns; ++x) Shown(x, row) = kBlank;
  out_ += again;
  column_ = column;
}

bool TerminalRenderer::RewriteShown(int from_column, int to_column) {
  if (row_ < 0 || row_ >= Screen::kRows) return false;  // a line below the page
  bool all_blank = true;
  bool same_look = true;
  for (int x = from_column; x < to_column; ++x) {
    all_blank = all_blank && Shown(x, row_) == kBlank;
    same_look = same_look && LooksTheSameRewritten(Shown(x, row_));
  }
  if (!same_look) {
    if (!all_blank) return false;
    // Blanks after text on a coloured background: the text after them is
    // most likely on black too, so the default colours cost nothing.
    ResetAttribute();
  }
  for (int x = from_column; x < to_column; ++x) out_ += Cp437Glyph(Shown(x, row_).character);
  column_ = to_column;
  return true;
}

bool TerminalRenderer::LooksTheSameRewritten(const Cell& shown) const {
  if (!colours_ || shown.attribute == attribute_) return true;
  // A blank is the same in any colour on black.
  return shown == kBlank && attribute_ >= 0 && (attribute_ & kBackgroundBits) == 0;
}

void TerminalRenderer::DrawCell(int column, int row, const Cell& cell) {
  // Along the row, the cell's colours are taken first so that blanks on the
  // way can be written in them.
  if (row == row_ && column_ >= 0 && column > column_) SelectAttribute(cell.attribute);
  MoveTo(column, row);
  SelectAttribute(cell.attribute);
  out_ += Cp437Glyph(cell.character);
  Shown(column, row) = cell;
  // After the last column the terminal waits to wrap; the next move starts with CR.
  column_ = column + 1 < Screen::kColumns ? column + 1 : -1;
}

void TerminalRenderer::DrawChanges(const Screen& screen) {
  for (int y = 0; y < Screen::kRows; ++y) {
    for (int x = 0; x < Screen::kColumns; ++x) {
      Cell cell = Visible(screen.At(x, y));
      if (!(cell == Shown(x, y))) DrawCell(x, y, cell);
    }
  }
}

int TerminalRenderer::LowestUsedRow() {
  for (int y = std::min(rows_, Screen::kRows) - 1; y >= 0; --y) {
    for (int x = 0; x < Screen::kColumns; ++x) {
      if (!(Shown(x, y) == kBlank)) return y;
    }
  }
  return -1;
}

void TerminalRenderer::BlankShownRows(int from_row) {
  for (int y = from_row; y < Screen::kRows; ++y) {
    for (int x = 0; x < Screen::kColumns; ++x) Shown(x, y) = kBlank;
  }
}

void TerminalRenderer::WillScroll(const Screen& before, const Window& window) {
  if (!(window == kFullScreen)) return;  // a narrowed window is simply redrawn
  DrawChanges(before);
  MoveTo(0, Screen::kRows - 1);
  ResetAttribute();
  out_ += "\r\n";
  column_ = 0;
  std::move(shown_.begin() + Screen::kColumns, shown_.end(), shown_.begin());
  BlankShownRows(Screen::kRows - 1);
}

void TerminalRenderer::WillClear(const Screen& before, const Window& window) {
  if (!(window == kFullScreen)) return;
  DrawChanges(before);
  int lowest = LowestUsedRow();
  if (lowest < 0) return;  // nothing shown yet: the page is already clear
  // The old page stays on the terminal above the new one.
  StartPageAt(lowest + 1);
}

void TerminalRenderer::StartPageAt(int row) {
  MoveTo(0, row);
  // Terminal lines below `row` that exist already become the new page's rows.
  rows_ -= row;
  row_ = 0;
  BlankShownRows(0);
}

void TerminalRenderer::Bell() { out_ += '\a'; }

void TerminalRenderer::Flush() {
  if (out_.empty()) return;
  sink_(out_);
  out_.clear();
}

void TerminalRenderer::Present(const Screen& screen) {
  DrawChanges(screen);
  MoveTo(screen.cursor_column(), screen.cursor_row());
  Flush();
}

// Only the bytes drawn already (a scroll's or a clear's, a bell) can go out:
// drawing the changes since the last presentation builds strings, which a
// signal handler must not do, so those changes are given up; the abrupt
// end's report starts on a fresh page below whatever the terminal shows.
void TerminalRenderer::WritePendingAtAbruptEnd() const noexcept {
  if (abrupt_sink_ != nullptr && !out_.empty()) abrupt_sink_(out_);
}

void TerminalRenderer::Finish(const Screen& screen) {
  DrawChanges(screen);
  // The cursor ends at the start of the line below the last one written, or
  // on its own row when that is lower (a blank row, so a fresh line too).
  // Anything drawn after this starts a page of its own there.
  StartPageAt(std::max(LowestUsedRow() + 1, screen.cursor_row()));
  ResetAttribute();
  Flush();
}

}  // namespace bront
