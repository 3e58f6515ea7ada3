/*
 * Keeps the cells and moves the cursor within the window, telling the renderer, if there is one,
 * as it goes. The order of these calls matters: LineFed, WillScroll and WillClear come before
 * anything changes, CharacterShown after the cell is written but before the cursor moves, and
 * RowChanged after the move. Only MoveTo reports a row change; the other methods set the cursor
 * directly.
 */
#include "display/screen.h"

#include <algorithm>

namespace bront {

Screen::Screen() = default;

// A position off the screen yields a shared blank cell, so callers need no range check.
const Cell& Screen::At(int column, int row) const {
  static const Cell kOutside;
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return kOutside;
  return cells_[static_cast<size_t>(row * kColumns + column)];
}

// Unchecked: callers stay in range because the cursor and the window are kept on the screen.
Cell& Screen::CellAt(int column, int row) {
  return cells_[static_cast<size_t>(row * kColumns + column)];
}

std::string Screen::RowText(int row) const {
  std::string text;
  for (int x = 0; x < kColumns; ++x) text += static_cast<char>(At(x, row).character);
  return text;
}

void Screen::MoveTo(int column, int row) {
  bool other_row = row != cursor_row_;
  cursor_column_ = column;
  cursor_row_ = row;
  if (other_row && renderer_) renderer_->RowChanged();
}

void Screen::SetCursor(int column, int row) {
  MoveTo(std::clamp(column, window_.left, window_.right), std::clamp(row, window_.top, window_.bottom));
}

// With window_.left at 10, column 1 is screen column 10.
void Screen::GotoWindowPosition(int column, int row) {
  int x = window_.left + column - 1;
  int y = window_.top + row - 1;
  if (column < 1 || row < 1 || x > window_.right || y > window_.bottom) return;
  MoveTo(x, y);
}

void Screen::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right || top > bottom) return;
  window_ = Window{left - 1, top - 1, right - 1, bottom - 1};
  MoveTo(window_.left, window_.top);
}

void Screen::PutAtCursor(uint8_t character) {
  CellAt(cursor_column_, cursor_row_) = Cell{character, attribute_};
}

void Screen::AdvancingWrite(uint8_t character) {
  PutAtCursor(character);
  // Must precede the cursor's move: PlainRenderer reads the cursor to place the character.
  if (renderer_) renderer_->CharacterShown(character);
  if (cursor_column_ < window_.right) {
    ++cursor_column_;
  } else if (cursor_row_ < window_.bottom) {
    cursor_column_ = window_.left;
    ++cursor_row_;
  } else {
    ScrollUp();
    cursor_column_ = window_.left;
  }
}

void Screen::CarriageReturn() {
  if (cursor_column_ > window_.left) cursor_column_ = window_.left;
}

void Screen::LineFeed() {
  if (renderer_) renderer_->LineFed();
  if (cursor_row_ < window_.bottom) {
    ++cursor_row_;
  } else {
    ScrollUp();
  }
}

// In the window's top left corner the cursor stays and its cell is blanked.
void Screen::Backspace() {
  if (cursor_column_ > window_.left) {
    --cursor_column_;
  } else if (cursor_row_ > window_.top) {
    cursor_column_ = window_.right;
    --cursor_row_;
  }
  PutAtCursor(' ');
}

void Screen::Bell() {
  if (renderer_) renderer_->Bell();
}

void Screen::ScrollUp() {
  if (renderer_) renderer_->WillScroll(*this, window_);
  // Going downwards, each row is read before it is overwritten.
  for (int y = window_.top; y < window_.bottom; ++y) {
    for (int x = window_.left; x <= window_.right; ++x) CellAt(x, y) = CellAt(x, y + 1);
  }
  for (int x = window_.left; x <= window_.right; ++x) CellAt(x, window_.bottom) = Cell{' ', attribute_};
}

void Screen::ClearWindow() {
  if (renderer_) renderer_->WillClear(*this, window_);
  for (int y = window_.top; y <= window_.bottom; ++y) {
    for (int x = window_.left; x <= window_.right; ++x) CellAt(x, y) = Cell{' ', attribute_};
  }
  cursor_column_ = window_.left;
  cursor_row_ = window_.top;
}

void Screen::ClearToEndOfLine() {
  for (int x = cursor_column_; x <= window_.right; ++x) CellAt(x, cursor_row_) = Cell{' ', attribute_};
}

}  // namespace bront
