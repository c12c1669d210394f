#pragma once

// Writer fonts from a font file read through FreeType: for each character asked for,
// its outline (quadratic curves, a cubic one split into two), advance and bounds in the
// writer font's em square, and the file's kerning pairs between those characters. Text
// runs are laid out with the font's advances and kerning at a height in twips.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/swf/MovieDescription.h"

namespace swfwriter {

// The DejaVu Sans file of the Debian package the tests use.
std::string defaultFontFile();

// Glyph i of the font is characters[i]. Throws std::runtime_error when the file cannot
// be read or has no outline for a character.
Font fontFromFile(const std::string& path, uint16_t id, int version, const std::u16string& characters);

// The glyphs of `text` (each a character of the font) at `height` twips: each advance is
// the glyph's advance plus the kerning before the next glyph, scaled and rounded.
std::vector<std::pair<uint32_t, int32_t>> layOutRun(const Font& font, const std::u16string& text,
                                                    uint16_t height);

}  // namespace swfwriter
