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

void PlainRenderer::Present(const Screen& /*screen*/) {
  std::string bytes = transcript_.Take();
  if (bytes.empty()) return;
  // Line feeds stay line feeds; every other byte, control bytes too, is a glyph.
  std::string text;
  for (char c : bytes) {
    if (c == '\n') {
      text += '\n';
    } else {
      text += Cp437Glyph(static_cast<uint8_t>(c));
    }
  }
  sink_(text);
}

}  // namespace bront
