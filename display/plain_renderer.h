// Shows the local screen as plain text, for a pipe or a log file: each line
// as the screen shows it when the line ends, each byte as its CP437 glyph in
// UTF-8, with no escape sequences. A carriage return or a backspace moves
// within the line, so what is written over ("10%", backspaces, "20%") leaves
// only what the screen shows ("20%"). A line feed ends a line, and so does a
// cursor positioning onto another row when the line holds text; clears and
// tones write nothing. A line not yet ended is written
// when the program ends. The cursor is read from the screen the renderer is
// attached to; without one, characters simply follow one another.
#ifndef BRONT_DISPLAY_PLAIN_RENDERER_H_
#define BRONT_DISPLAY_PLAIN_RENDERER_H_

#include <cstdint>
#include <string>

#include "display/screen.h"

namespace bront {

// The characters shown, in the order they are written (CP437), with line
// feeds and row changes as line ends; what is written over stays.
class PlainTranscript {
 public:
  void CharacterShown(uint8_t character);
  void LineFed();
  void RowChanged();
  const std::string& text() const { return text_; }
  // Hands the text gathered since the last call over and forgets it.
  std::string Take();

 private:
  std::string text_;
  bool line_has_text_ = false;
};

class PlainRenderer : public ScreenRenderer {
 public:
  // `abrupt_sink`: where an abrupt end writes the lines made ready and the
  // line not yet ended (nothing when null).
  explicit PlainRenderer(OutputSink sink, AbruptEndSink abrupt_sink = nullptr);

  void CharacterShown(uint8_t character) override;
  void LineFed() override { EndLine(LineEnd::kLineFeed); }
  void RowChanged() override { EndLine(LineEnd::kIfText); }
  void Attach(const Screen& screen) override { screen_ = &screen; }
  void WillScroll(const Screen& before, const Window& window) override;
  void WillClear(const Screen& before, const Window& window) override;
  void Present(const Screen& screen) override;
  void Finish(const Screen& screen) override;
  void WritePendingAtAbruptEnd() const noexcept override;

 private:
  enum class LineEnd { kLineFeed, kIfText, kNone };
  // Puts the current line, as the screen shows it, into the text to write,
  // followed by a line feed always, only when the line holds text, or never.
  void EndLine(LineEnd end);
  // The character at `place` of the current line as the screen shows it now.
  // Only reads: the abrupt end uses it from a signal handler.
  char ShownAt(size_t place) const noexcept;
  // The current line's text is places [*first, *last); false when it holds none.
  bool LineText(size_t* first, size_t* last) const noexcept;

  OutputSink sink_;
  AbruptEndSink abrupt_sink_;
  // The console's screen; the cursor there says where a character lands
  // within the line.
  const Screen* screen_ = nullptr;
  // The current line: characters by their place from the line's first
  // column (rows it wraps onto follow on), 0 where nothing was written.
  std::string line_;
  std::string written_;  // 1 where line_ holds a written character
  int line_row_ = -1;    // the screen row the line starts on, -1 before its first character
  size_t next_ = 0;      // the place of the next character while no screen is known
  std::string ready_;    // ended lines, CP437, not yet written
  // A clear wrote the line so far without its line feed: the next line end
  // ends that line.
  bool log_line_open_ = false;
};

}  // namespace bront

#endif  // BRONT_DISPLAY_PLAIN_RENDERER_H_
