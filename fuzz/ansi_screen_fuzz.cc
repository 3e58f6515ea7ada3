// Arbitrary bytes through the local ANSI interpreter onto the 80x25 screen,
// shown by one of the renderers. Whatever arrives, the cursor stays inside
// the window and the window inside the screen.
//
// Input: flags, four window bounds (1-based, used when flag 8 is set), then
// the bytes to show. Flags: bits 0-1 the renderer (memory, terminal with
// colours, terminal without, plain text), 4 starts with escape sequences off,
// 16 makes each NUL switch them on or off (as the output engine does between
// texts).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "display/ansi_interpreter.h"
#include "display/memory_renderer.h"
#include "display/plain_renderer.h"
#include "display/screen.h"
#include "display/terminal_renderer.h"
#include "fuzz/fuzz_input.h"

namespace bront {
namespace {

// The console presents after every operation; a line or a long run of bytes
// stands for one here (presenting after every byte would be too slow to fuzz).
constexpr size_t kPresentEvery = 256;

std::unique_ptr<ScreenRenderer> MakeRenderer(int kind, std::string& shown) {
  OutputSink sink = [&shown](std::string_view bytes) { shown.append(bytes); };
  switch (kind) {
    case 1: return std::make_unique<TerminalRenderer>(sink, true);
    case 2: return std::make_unique<TerminalRenderer>(sink, false);
    case 3: return std::make_unique<PlainRenderer>(sink);
    default: return std::make_unique<MemoryRenderer>();
  }
}

void CheckCursorInWindow(const Screen& screen) {
  const Window& w = screen.window();
  FUZZ_CHECK(0 <= w.left && w.left <= w.right && w.right < Screen::kColumns);
  FUZZ_CHECK(0 <= w.top && w.top <= w.bottom && w.bottom < Screen::kRows);
  FUZZ_CHECK(screen.cursor_column() >= w.left && screen.cursor_column() <= w.right);
  FUZZ_CHECK(screen.cursor_row() >= w.top && screen.cursor_row() <= w.bottom);
}

}  // namespace
}  // namespace bront

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bront;
  FuzzInput input(data, size);
  const uint8_t flags = input.Byte();
  const int left = input.Byte(), top = input.Byte(), right = input.Byte(), bottom = input.Byte();
  const std::string bytes = input.Rest();

  std::string shown;
  std::unique_ptr<ScreenRenderer> renderer = MakeRenderer(flags & 3, shown);
  Screen screen;
  screen.set_renderer(renderer.get());
  if (flags & 8) screen.SetWindow(left, top, right, bottom);
  AnsiInterpreter ansi(screen);
  ansi.set_enabled((flags & 4) == 0);

  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(bytes[i]);
    if (c == 0 && (flags & 16)) {
      ansi.set_enabled(!ansi.enabled());
    } else {
      ansi.WriteChar(c);
    }
    CheckCursorInWindow(screen);
    if (c == '\n' || i % kPresentEvery == kPresentEvery - 1) renderer->Present(screen);
  }
  renderer->Present(screen);
  renderer->Finish(screen);
  for (int row = 0; row < Screen::kRows; ++row) FUZZ_CHECK(screen.RowText(row).size() == Screen::kColumns);
  return 0;
}
