#pragma once

// The picture each frame of the main timeline must show, as SVG in twips:
// the background colour, then every placed object in depth order with its
// matrix, its colour transform (applied to the colours themselves, inner
// transforms first), morph shapes at their ratio, sprites at their own frame,
// and clip layers as clip paths over the depths they clip.
//
// Each fill style fills the contours its edges make, even-odd; lines are
// stroked on top of the fills. A sprite placed at frame p shows, at frame k of
// the main timeline, its frame (k - p) modulo its frame count. A bitmap fill
// repeats its bitmap (a clipped one too: look inside the bitmap), and one
// whose id names no bitmap is opaque red. Filters, blend modes and
// cache-as-bitmap do not change the picture. Static text shows its glyph outlines,
// and a text field its initial plain text in an embedded font, laid out as the player
// lays it out (line by line, aligned between the gutters, clipped to the text area).

#include <string>
#include <vector>

#include "tools/swf/MovieDescription.h"

namespace swfwriter {

std::vector<std::string> frameSvgs(const MovieDescription& movie);

}  // namespace swfwriter
