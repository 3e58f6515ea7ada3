// Code page 437 as the sysop's terminal shows it: every byte as its glyph.
#ifndef BRONT_DISPLAY_CP437_H_
#define BRONT_DISPLAY_CP437_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace bront {

// The UTF-8 form of the glyph that a PC screen shows for `byte`. The control
// bytes below 32 and 127 have glyphs too (a smiley for 1, an arrow for 27...),
// so the result never holds a control character; byte 0 shows as a blank.
std::string_view Cp437Glyph(uint8_t byte);

// Every byte of `bytes` as its glyph.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace bront

#endif  // BRONT_DISPLAY_CP437_H_
