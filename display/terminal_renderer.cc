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
  sequence += background == 0 ? ";49" : ";" + std::to_string(40 + kPcToAnsi[background]);
  return sequence + "m";
}

TerminalRenderer::TerminalRenderer(OutputSink sink, bool colours) : sink_(std::move(sink)), colours_(colours) {}

Cell TerminalRenderer::Visible(const Cell& cell) const {
  Cell visible = cell;
  if (visible.character == 0) visible.character = ' ';  // both show as a blank
  if (!colours_) visible.attribute = kBlank.attribute;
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
  } else if (row < row_) {
    out_ += Csi(row_ - row, 'A');
    row_ = row;
  } else if (row > row_) {
    out_ += Csi(row - row_, 'B');
    row_ = row;
  }
  if (column_ == column) return;
  if (column_ < 0 || column < column_) {
    out_ += '\r';
    column_ = 0;
  }
  if (column > column_) out_ += Csi(column - column_, 'C');
  column_ = column;
}

void TerminalRenderer::DrawCell(int column, int row, const Cell& cell) {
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
  for (int y = rows_ - 1; y >= 0; --y) {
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
  // A new page starts on the line below the last one used.
  MoveTo(0, lowest);
  ResetAttribute();
  out_ += "\r\n";
  rows_ = std::max(1, rows_ - lowest - 1);
  row_ = 0;
  column_ = 0;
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

void TerminalRenderer::Finish(const Screen& screen) {
  DrawChanges(screen);
  int lowest = LowestUsedRow();
  if (screen.cursor_row() > lowest) {
    MoveTo(0, screen.cursor_row());
  } else {
    MoveTo(0, lowest);
    ResetAttribute();
    out_ += "\r\n";
    // Anything drawn after this starts a page of its own here.
    rows_ = std::max(1, rows_ - lowest - 1);
    row_ = 0;
    column_ = 0;
    BlankShownRows(0);
  }
  ResetAttribute();
  Flush();
}

}  // namespace bront
