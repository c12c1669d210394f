#pragma once
// The grid font the text field tests write into their movies: a second-form font named
// "Grid" with round advances at one em (1024 twips): a space is 50 twips, a letter 100;
// ascent 800 and descent 200. Capital letters only when asked for.

#include <cstdint>

#include "tools/swf/MovieDescription.h"

namespace Quenvar {

inline swfwriter::Font gridWriterFont(uint16_t id, bool withCapitals) {
    swfwriter::Font font;
    font.id = id;
    font.version = 2;
    font.name = "Grid";
    font.glyphs.push_back({uint16_t(u' '), 50, {}, {}});
    if (withCapitals)
        for (char16_t code = u'A'; code <= u'Z'; ++code) font.glyphs.push_back({uint16_t(code), 100, {}, {}});
    for (char16_t code = u'a'; code <= u'z'; ++code) font.glyphs.push_back({uint16_t(code), 100, {}, {}});
    font.layout = swfwriter::Font::Layout{800, 200, 0, {}};
    return font;
}

}  // namespace Quenvar
