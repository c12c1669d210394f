#pragma once
// Static text (character kind 4) on the software road: each glyph's outline from its
// font, filled with the text colour of its record (or the mask layer's clip colour),
// and the selected glyphs' highlight rectangles below them.

namespace coreplayer {

struct RenderClipState;
struct SObject;

void drawStaticText(SObject& object, const RenderClipState& state, int forHitTest);

}  // namespace coreplayer
