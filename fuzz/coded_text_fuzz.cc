// A coded text with macro, colour, column, form feed and pause codes, for a
// user and a status record made of fuzz bytes: ExpandMacros on its own, then
// OutputEngine::PrintCoded to a console on a memory screen with a caller on
// a memory line. The local keyboard always has a key, so a pause is always
// answered and never ends the program.
//
// Input: flags (1: the caller is on COM1, 2: the carrier drops after the
// next word's count of bytes sent), that word, six clock bytes (month, day,
// hour, minute, second, year after 1980), the text's length as a word (at
// most kLongestText), the text, the TagUser bytes, the TagStatus bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "display/console.h"
#include "display/macros.h"
#include "display/memory_port.h"
#include "display/memory_renderer.h"
#include "display/output_engine.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "fuzz/fuzz_input.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace bront {
namespace {

constexpr size_t kLongestText = 400;  // past the 255 that ExpandMacros keeps
constexpr uint8_t kEnter = 13;

// A sysop who answers every wait with Enter.
class AlwaysEnterKeyboard : public Keyboard {
 public:
  bool KeyPressed() override { return true; }
  std::optional<uint8_t> ReadKey() override { return kEnter; }
  bool InputEnded() override { return false; }
  void DiscardTypeAhead() override {}
  void WaitForKeyOr(int, int) override {}
};

LocalDateTime TakeMoment(FuzzInput& input) {
  LocalDateTime t;
  t.month = 1 + input.Byte() % 12;
  t.day = 1 + input.Byte() % 31;
  t.hour = input.Byte() % 24;
  t.minute = input.Byte() % 60;
  t.second = input.Byte() % 60;
  t.year = 1980 + input.Byte();
  return t;
}

bool HasMacroCode(std::string_view text) {
  return text.find_first_of(std::string_view("\x13\x14\x15", 3)) != std::string_view::npos;
}

}  // namespace
}  // namespace bront

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bront;
  FuzzInput input(data, size);
  const uint8_t flags = input.Byte();
  const uint16_t drop_after = input.Word();
  const FixedClock clock(TakeMoment(input));
  const size_t text_length = input.Word() % (kLongestText + 1);
  const std::string text = input.Text(text_length);
  const TagUser user = input.TakeRecord<TagUser>();
  const TagStatus status = input.TakeRecord<TagStatus>();

  const std::string expanded = ExpandMacros(text, user, status, clock);
  FUZZ_CHECK(expanded.size() <= kCodedTextLimit);
  if (!HasMacroCode(text.substr(0, kCodedTextLimit))) FUZZ_CHECK(expanded == text.substr(0, kCodedTextLimit));

  VisibleLength(text);

  const std::string named = NameCase(text);
  FUZZ_CHECK(named.size() == text.size());
  FUZZ_CHECK(text.empty() || named[0] == text[0]);

  auto line = std::make_shared<MemoryLine>();
  if (flags & 2) line->drop_carrier_after_sent = drop_after;
  Console console(std::make_unique<MemoryRenderer>(), std::make_unique<AlwaysEnterKeyboard>(),
                  [line](int) { return std::make_unique<MemorySerialPort>(line); });
  const int port = (flags & 1) ? 1 : 0;
  if (port > 0) console.OpenPort(port);
  OutputEngine engine(console, clock);
  try {
    engine.PrintCoded(text, user, status, port);
  } catch (const ProgramExit&) {
    // Only a stop asked for by a signal may end a text early; none is sent here.
    PropertyFailed(__FILE__, __LINE__, "PrintCoded ended the program");
  }
  if (port == 0) FUZZ_CHECK(line->sent.empty());
  return 0;
}
