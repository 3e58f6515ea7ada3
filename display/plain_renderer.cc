#include "display/plain_renderer.h"

#include <utility>

#include "display/cp437.h"

namespace bront {
namespace {

// Line feeds stay line feeds; every other byte, control bytes too, is a glyph.
std::string_view WrittenAs(char c) noexcept {
  return c == '\n' ? std::string_view("\n") : Cp437Glyph(static_cast<uint8_t>(c));
}

}  // namespace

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

PlainRenderer::PlainRenderer(OutputSink sink, AbruptEndSink abrupt_sink)
    : sink_(std::move(sink)), abrupt_sink_(abrupt_sink) {}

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

// Read back from the screen what is still on it: a backspace blanks the cell
// it moves onto without a character being shown.
char PlainRenderer::ShownAt(size_t place) const noexcept {
  if (screen_ == nullptr || line_row_ < 0 || !written_[place]) return line_[place];
  const Window& window = screen_->window();
  const size_t width = static_cast<size_t>(window.right - window.left + 1);
  const int row = line_row_ + static_cast<int>(place / width);
  if (row < window.top || row > window.bottom) return line_[place];
  return static_cast<char>(screen_->At(window.left + static_cast<int>(place % width), row).character);
}

bool PlainRenderer::LineText(size_t* first, size_t* last) const noexcept {
  // Places before the first character written are where the cursor started, not text.
  *first = written_.find('\1');
  if (*first == std::string::npos) return false;
  // Blanks at the end that a backspace left are no part of the line.
  *last = line_.size();
  while (*last > 0 && ShownAt(*last - 1) == ' ' && line_[*last - 1] != ' ') --*last;
  return true;
}

void PlainRenderer::EndLine(LineEnd end) {
  size_t first = 0;
  size_t last = 0;
  if (!LineText(&first, &last)) {
    if (end == LineEnd::kLineFeed || (end == LineEnd::kIfText && log_line_open_)) ready_ += '\n';
    if (end != LineEnd::kNone) log_line_open_ = false;
    line_.clear();
    written_.clear();
    line_row_ = -1;
    next_ = 0;
    return;
  }
  for (size_t place = first; place < last; ++place) ready_ += ShownAt(place);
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
  std::string text;
  for (char c : ready_) text += WrittenAs(c);
  ready_.clear();
  sink_(text);
}

namespace {

// Gathers bytes in a fixed buffer on the stack and hands them to the abrupt
// end's sink when it is full: no allocation.
class AbruptWriter {
 public:
  explicit AbruptWriter(AbruptEndSink sink) : sink_(sink) {}
  ~AbruptWriter() { Flush(); }
  AbruptWriter(const AbruptWriter&) = delete;
  AbruptWriter& operator=(const AbruptWriter&) = delete;
  void Add(std::string_view bytes) noexcept {
    if (length_ + bytes.size() > sizeof buffer_) Flush();
    for (char c : bytes) buffer_[length_++] = c;  // a glyph is at most 3 bytes
  }
  void Flush() noexcept {
    if (length_ > 0) sink_(std::string_view(buffer_, length_));
    length_ = 0;
  }

 private:
  AbruptEndSink sink_;
  char buffer_[512];
  size_t length_ = 0;
};

}  // namespace

// As Finish would write it: the lines made ready, then the line not yet
// ended, as the screen shows it. Everything used here exists already and is
// only read (CP437 glyphs come from constant tables).
void PlainRenderer::WritePendingAtAbruptEnd() const noexcept {
  if (abrupt_sink_ == nullptr) return;
  AbruptWriter out(abrupt_sink_);
  for (char c : ready_) out.Add(WrittenAs(c));
  size_t first = 0;
  size_t last = 0;
  if (LineText(&first, &last)) {
    for (size_t place = first; place < last; ++place) out.Add(WrittenAs(ShownAt(place)));
  }
}

void PlainRenderer::Finish(const Screen& screen) {
  screen_ = &screen;
  EndLine(LineEnd::kNone);
  Present(screen);
}

}  // namespace bront
