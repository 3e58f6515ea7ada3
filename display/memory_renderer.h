// A renderer for tests: keeps the plain transcript of what was shown (screen
// bytes, CP437) and counts tones, clears and scrolls; the cells themselves
// are read from the Screen.
#ifndef BRONT_DISPLAY_MEMORY_RENDERER_H_
#define BRONT_DISPLAY_MEMORY_RENDERER_H_

#include <string>

#include "display/plain_renderer.h"
#include "display/screen.h"

namespace bront {

class MemoryRenderer : public ScreenRenderer {
 public:
  void CharacterShown(uint8_t character) override { transcript_.CharacterShown(character); }
  void LineFed() override { transcript_.LineFed(); }
  void RowChanged() override { transcript_.RowChanged(); }
  void WillScroll(const Screen&, const Window&) override { ++scrolls_; }
  void WillClear(const Screen&, const Window&) override { ++clears_; }
  void Bell() override { ++bells_; }
  void Present(const Screen&) override { ++presents_; }

  // The characters shown, in order, as the plain renderer would write them (in CP437).
  const std::string& transcript() const { return transcript_.text(); }
  int bells() const { return bells_; }
  int clears() const { return clears_; }
  int scrolls() const { return scrolls_; }
  int presents() const { return presents_; }

 private:
  PlainTranscript transcript_;
  int bells_ = 0;
  int clears_ = 0;
  int scrolls_ = 0;
  int presents_ = 0;
};

}  // namespace bront

#endif  // BRONT_DISPLAY_MEMORY_RENDERER_H_
