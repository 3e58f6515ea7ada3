#include "display/plain_renderer.h"

#include <utility>

#include "display/cp437.h"

namespace bront {

void PlainTranscript::CharacterShown(uint8_t character) {
  text_ += static_cast<char>(character);
  line_has_text_ = true;
}

void PlainTranscript::LineFed() {
  text_ += '\n';
  line_has_text_ = false;
}

void PlainTranscript::RowChanged() {
  if (line_has_text_) LineFed();
}

std::string PlainTranscript::Take() {
  std::string taken = std::move(text_);
  text_.clear();
  return taken;
}

PlainRenderer::PlainRenderer(OutputSink sink) : sink_(std::move(sink)) {}

void PlainRenderer::CharacterShown(uint8_t character) {
  size_t place = next_;
  if (screen_ != nullptr) {
    const Window& window = screen_->window();
    const int row = screen_->cursor_row();
    if (line_row_ < 0) line_row_ = row;
    // A backspace from a row's first column goes up a row: the line so far ends.
    if (row < line_row_) {
      EndLine(LineEnd::kIfText);
      line_row_ = row;
    }
    const int width = window.right - window.left + 1;
    place = static_cast<size_t>((row - line_row_) * width + (screen_->cursor_column() - window.left));
  }
  if (place >= line_.size()) {
    line_.resize(place + 1, ' ');
    written_.resize(place + 1, '\0');
  }
  line_[place] = static_cast<char>(character);
  written_[place] = 1;
  next_ = place + 1;
}

void PlainRenderer::EndLine(LineEnd end) {
  const bool has_text = written_.find('\1') != std::string::npos;
  if (!has_text) {
    if (end == LineEnd::kLineFeed || (end == LineEnd::kIfText && log_line_open_)) ready_ += '\n';
    if (end != LineEnd::kNone) log_line_open_ = false;
    line_.clear();
    written_.clear();
    line_row_ = -1;
    next_ = 0;
    return;
  }
  // Read back from the screen what is still on it: a backspace blanks the cell
  // it moves onto without a character being shown, and such blanks at the
  // end are no part of the line.
  std::string shown = line_;
  if (screen_ != nullptr && line_row_ >= 0) {
    const Window& window = screen_->window();
    const size_t width = static_cast<size_t>(window.right - window.left + 1);
    for (size_t place = 0; place < line_.size(); ++place) {
      const int row = line_row_ + static_cast<int>(place / width);
      if (!written_[place] || row < window.top || row > window.bottom) continue;
      shown[place] = static_cast<char>(screen_->At(window.left + static_cast<int>(place % width), row).character);
    }
  }
  size_t last = shown.size();
  while (last > 0 && shown[last - 1] == ' ' && line_[last - 1] != ' ') --last;
  // Places before the first character written are where the cursor started, not text.
  const size_t first = written_.find('\1');
  if (first < last) ready_.append(shown, first, last - first);
  if (end != LineEnd::kNone) ready_ += '\n';
  log_line_open_ = end == LineEnd::kNone;
  line_.clear();
  written_.clear();
  line_row_ = -1;
  next_ = 0;
}

void PlainRenderer::WillScroll(const Screen& before, const Window& window) {
  screen_ = &before;
  // The rows move up: so does the line's start.
  if (line_row_ >= window.top && line_row_ <= window.bottom) --line_row_;
}

void PlainRenderer::WillClear(const Screen& before, const Window& /*window*/) {
  screen_ = &before;
  // A clear writes nothing: the line so far is written as it stands, and
  // what follows starts a line of its own at the cleared screen's top.
  EndLine(LineEnd::kNone);
}

void PlainRenderer::Present(const Screen& screen) {
  screen_ = &screen;
  if (ready_.empty()) return;
  // Line feeds stay line feeds; every other byte, control bytes too, is a glyph.
  std::string text;
  for (char c : ready_) {
    if (c == '\n') {
      text += '\n';
    } else {
      text += Cp437Glyph(static_cast<uint8_t>(c));
    }
  }
  ready_.clear();
  sink_(text);
}

void PlainRenderer::Finish(const Screen& screen) {
  screen_ = &screen;
  EndLine(LineEnd::kNone);
  Present(screen);
}

}  // namespace bront
