#pragma once
// The built-in notdef font: a constant OpenType font with CFF outlines (tables CFF, OS/2,
// VORG, cmap, head, hhea, hmtx, maxp, post, vhea, vmtx) and one glyph drawn as a
// rectangle with crossing diagonals, at 1000 units per em; family "NotDef", font name
// "NotDefNormal". Text code opens it as its last-resort face.

#include <cstdint>

namespace coreplayer {

const uint8_t* notdefFontData();
uint32_t notdefFontLength();

}  // namespace coreplayer
