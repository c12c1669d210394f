// Edit text on the software road: the node's classic text field draws its glyphs into the
// node's render cache and its box and text-area clip into lists of its own, which the
// update walk hands to the rasterizer in that order. Hit tests look at the field's
// bounds, so a hit-test draw builds nothing.

#include "display/draw/EditTextDraw.h"

#include "display/draw/RenderClipState.h"
#include "display/node/SObject.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/BlendModes.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RasterContext.h"
#include "text/classic/RichEdit.h"

namespace coreplayer {

bool clipTextGlyphsAlways = false;

namespace {

// Whether clipping the glyph edges to the text area can change no pixel: the glyphs are
// opaque plain solid fills outside layer groups, the area is one upright rectangle and
// the glyphs' box lies within the whole pixels it covers, so every pixel a glyph touches
// is covered fully by the clip. Translucent glyphs keep the clip: over other fills their
// pixels round differently on the unclipped paths.
bool clipLeavesGlyphsAlone(const render::EEdgeList& clip, const render::REdge* glyphs,
                           render::REdgeChainBox& glyphBox, const render::RColor* colours, int32_t aaScale) {
    if (!clip.colours || clip.colours->nextInShape || !clip.edges || !glyphs || aaScale < 1) return false;
    for (const render::RColor* colour = colours; colour; colour = colour->nextInShape) {
        if (colour->kind != render::RColor::kSolid || colour->color.alpha != 255 ||
            colour->blendMode >= render::kBlendLayer)
            return false;
    }
    for (const render::REdge* edge = clip.edges; edge; edge = edge->next) {
        if (!edge->isLine) return false;
        const bool upright = edge->x1 == edge->x2 && edge->cx == edge->x1;
        const bool level = edge->y1 == edge->y2 && edge->cy == edge->y1;
        if (!upright && !level) return false;
    }
    const Zunder::SRECT area = render::REdgeChainBox{}.cover(clip.edges);
    const auto ceilPixel = [aaScale](int32_t v) {
        return int64_t(v) >= 0 ? (int64_t(v) + aaScale - 1) / aaScale * aaScale
                               : -(-int64_t(v) / aaScale * aaScale);
    };
    const auto floorPixel = [aaScale](int32_t v) {
        return int64_t(v) >= 0 ? int64_t(v) / aaScale * aaScale
                               : -((-int64_t(v) + aaScale - 1) / aaScale * aaScale);
    };
    const Zunder::SRECT box = glyphBox.cover(glyphs);
    return ceilPixel(area.xmin) <= box.xmin && box.xmax <= floorPixel(area.xmax) &&
           ceilPixel(area.ymin) <= box.ymin && box.ymax <= floorPixel(area.ymax);
}

}  // namespace

void drawEditText(SObject& object, const RenderClipState& state, int forHitTest) {
    textclassic::RichEdit* field = object.richEdit();
    if (!field || (forHitTest & 1) || field->hasDrawCaches()) return;
    field->colorTransform = state.colorTransform;
    field->draw(object.getRasterContext(), nullptr, nullptr, nullptr);
}

void SObject::addRenderCacheShapes(render::RasterContext* rasterizer, uintptr_t clipColour,
                                   const render::LayerGroupStack* layers) {
    textclassic::RichEdit* field = richEdit();
    if (!field) {
        if (edgeCache || colorList) rasterizer->addShape(edgeCache, colorList, clipColour, layers);
        return;
    }
    const render::EEdgeList& box = field->decorations;
    if (!box.empty()) rasterizer->addShape(box.edges, box.colours, clipColour, layers);
    uintptr_t textClip = clipColour;
    const render::EEdgeList& clip = field->clipShapes;
    if (clip.colours && (edgeCache || colorList) &&
        (clipTextGlyphsAlways || layers ||
         !clipLeavesGlyphsAlone(clip, edgeCache, field->cacheBox, colorList, rasterizer->aaScale))) {
        rasterizer->addShape(clip.edges, clip.colours,
                             clipColour ? clipColour : render::RColor::kEndOfClipChain, nullptr);
        textClip = reinterpret_cast<uintptr_t>(clip.colours);
    }
    if (edgeCache || colorList) rasterizer->addShape(edgeCache, colorList, textClip, layers);
}

}  // namespace coreplayer
