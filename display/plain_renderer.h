// Shows the local screen as plain text, for a pipe or a log file: the
// characters in the order they are written, each byte as its CP437 glyph in
// UTF-8, with no escape sequences. A line feed ends a line, and so does a
// cursor positioning onto another row when the line holds text; carriage
// returns, backspaces, clears and tones write nothing.
#ifndef BRONT_DISPLAY_PLAIN_RENDERER_H_
#define BRONT_DISPLAY_PLAIN_RENDERER_H_

#include <cstdint>
#include <string>

#include "display/screen.h"

namespace bront {

// The plain-text form of what is shown, as bytes of the screen (CP437).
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
  explicit PlainRenderer(OutputSink sink);

  void CharacterShown(uint8_t character) override { transcript_.CharacterShown(character); }
  void LineFed() override { transcript_.LineFed(); }
  void RowChanged() override { transcript_.RowChanged(); }
  void Present(const Screen& screen) override;
  void Finish(const Screen& screen) override { Present(screen); }

 private:
  OutputSink sink_;
  PlainTranscript transcript_;
};

}  // namespace bront

#endif  // BRONT_DISPLAY_PLAIN_RENDERER_H_
