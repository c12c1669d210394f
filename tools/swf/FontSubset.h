#pragma once
// Fourth-form font data for test movies: a font file cut down by fonttools to the glyphs
// of some characters (and the notdef glyph), its outlines and layout tables kept.

#include <cstdint>
#include <string>
#include <vector>

namespace swfwriter {

// The subset's bytes; empty when fonttools is missing or fails on the file.
std::vector<uint8_t> subsetFontFile(const std::string& path, const std::u16string& characters);

}  // namespace swfwriter
