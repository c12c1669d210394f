#pragma once
// Static text (character kind 4): each glyph's outline from its font, filled with the
// text colour of its record (or the mask layer's clip colour), and the selected glyphs'
// highlight rectangles below them. The software road builds the outlines into the
// object's render cache; the GPU road draws each glyph's mesh, tessellated once per
// font glyph and kept among the font character's GPU cache entries under the glyph
// index, through the glyph's own matrix with the record's colour.

#include <cstdint>
#include <memory>

#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"

namespace render {
class GLDrawContext;
struct DrawState;
}  // namespace render

namespace textclassic {
class SMaravexRenderer;
}  // namespace textclassic

namespace coreplayer {

struct RenderClipState;
struct SCharacter;
struct SObject;

// The highlight grows a glyph's layout box by this many font units on every side.
constexpr int32_t kSelectionMargin = 32;
// Glyphs up to this size (twips) times the glyph engine's scale are drawn through it.
constexpr float kMostStaticTextEngineSize = 5120.0f;

// A record's text height as its glyph scale gives it back (twips).
int32_t staticGlyphSize(const SCharacter& font, const Zunder::MATRIX& glyphScale, bool floatForm);
// The anti-aliased glyph engine draws the text when the text asks for it, its movie is
// of version 6 or later, nothing from it upwards is a mask or masks, and its matrix
// neither skews nor flattens: its renderer with the glyph fill begun over the object,
// else null. The caller decides the rest (drawn, not hit-tested, no clip level).
std::unique_ptr<textclassic::SMaravexRenderer> startStaticTextEngine(SObject& object,
                                                                     const Zunder::MATRIX& textMatrix,
                                                                     const Zunder::MATRIX& drawing);

void drawStaticText(SObject& object, const RenderClipState& state, int forHitTest);
// False when the text stopped at malformed data (the player is then halted as on the
// software road).
bool drawStaticTextWithGPU(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state);
// Whether the GPU road paints the text as the rasterizer does (`drawPaintedWithGPU`): it
// may take the device road there (DefineText whose fonts all have device faces, on a
// display list that draws static text with them), outside any clip level.
bool staticTextTakesDeviceRoadOnGPU(const render::GLDrawContext& gpu, SObject& object);

// The offset of a glyph's shape in its font's data, through the offset table: 0 for an
// entry that does not lie inside the data, -1 for an offset past it.
int64_t glyphShapeOffset(const SCharacter& font, uint32_t glyph, int32_t bufferLength);
// The selection highlight's box from a glyph's layout box; false when it is empty.
bool growSelectionBox(Zunder::SRECT& box);

}  // namespace coreplayer
