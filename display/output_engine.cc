#include "display/output_engine.h"

#include "display/console.h"
#include "display/macros.h"
#include "formats/encodings.h"

namespace bront {
namespace {

constexpr char kColourCode = 3;
constexpr char kFormFeed = 12;
constexpr char kPauseCode = 16;

// Foreground texts by PC colour number (bit 0 blue, bit 1 green, bit 2 red).
constexpr const char* kForeground[16] = {"30",   "34",   "32",   "36",   "31",   "35",   "33",   "37",
                                         "1;30", "1;34", "1;32", "1;36", "1;31", "1;35", "1;33", "1;37"};
constexpr const char* kBackground[8] = {";40", ";44", ";42", ";46", ";41", ";45", ";43", ";47"};

// The colour number a colour code selects: '0'..'9' or the bytes 0..9; -1 for anything else.
int ColourIndex(char d) {
  if (d >= '0' && d <= '9') return d - '0';
  if (d >= 0 && d <= 9) return d;
  return -1;
}

}  // namespace

std::string AttrToAnsi(int16_t attribute) {
  // Only the attribute byte counts. With the blink bit set, the background is
  // that of bits 4-6 and "5;" asks for blink, so every attribute comes back
  // exactly through the ANSI interpreter.
  uint8_t a = static_cast<uint8_t>(attribute);
  std::string sequence = "\x1b[0;";
  if (a & 0x80) sequence += "5;";
  sequence += kForeground[a & 0x0F];
  sequence += kBackground[(a >> 4) & 0x07];
  return sequence + "m";
}

int16_t VisibleLength(std::string_view coded_text) {
  int length = 1;
  for (size_t i = 0; i < coded_text.size(); ++i) {
    char c = coded_text[i];
    if (c == kColourCode || c == kSystemCode) {
      length -= 2;
    } else if (c == kFormFeed) {
      length -= 1;
    } else if (c == kColumnCode) {
      length -= 3;
    } else if (c == kUserCode) {
      bool three = i + 1 < coded_text.size() && (coded_text[i + 1] == 'Y' || coded_text[i + 1] == 'y');
      length -= three ? 3 : 2;
    } else {
      length += 1;
    }
  }
  return static_cast<int16_t>(length);
}

OutputEngine::OutputEngine(Console& console, const Clock& clock) : console_(console), clock_(clock) {}

void OutputEngine::PrintCoded(std::string_view text, const TagUser& user, const TagStatus& status, int port) {
  bool ansi_colour = user.Get(TagUser::Options).Has(16);
  console_.set_ansi_enabled(ansi_colour);
  std::string coded = ExpandMacros(text, user, status, clock_);
  // The length is read again at every step: colour sequences are inserted as we go.
  for (size_t i = 0; i < coded.size(); ++i) {
    char c = coded[i];
    if (c == kFormFeed) {
      console_.ClearScreen();
    } else if (c == kPauseCode) {
      Pause(user, status, port);
    } else if (c != kColourCode) {
      console_.SendText(port, std::string_view(&c, 1));
    }
    if (c == kColourCode) {
      // The colour digit stays at i once the code byte is gone and is stepped
      // over; the sequence after it is sent like any other text.
      if (ansi_colour && i + 1 < coded.size()) {
        int index = ColourIndex(coded[i + 1]);
        if (index >= 0) {
          coded.insert(i + 2, AttrToAnsi(ColourAttribute(user, 1, index)));
          if (coded.size() > kCodedTextLimit) coded.resize(kCodedTextLimit);
        }
      }
      coded.erase(i, 1);
    }
  }
}

void OutputEngine::Pause(const TagUser& user, const TagStatus& status, int port) {
  console_.SendText(port, "\r\n");
  PrintCoded(pause_prompt, user, status, port);
  console_.InputLine(port, 1);
  int columns = console_.CursorColumn();
  for (int k = 0; k < columns; ++k) console_.SendText(port, "\b");
}

}  // namespace bront
