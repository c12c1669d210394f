// Edit text on the software road: the node's classic text field draws its glyphs into the
// node's render cache and its box and text-area clip into lists of its own, which the
// update walk hands to the rasterizer in that order. Hit tests look at the field's
// bounds, so a hit-test draw builds nothing.

#include "display/draw/EditTextDraw.h"

#include "display/draw/RenderClipState.h"
#include "display/node/SObject.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/RasterContext.h"
#include "text/classic/RichEdit.h"

namespace coreplayer {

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
    const textclassic::EEdgeList& box = field->decorations;
    if (!box.empty()) rasterizer->addShape(box.edges, box.colours, clipColour, layers);
    uintptr_t textClip = clipColour;
    const textclassic::EEdgeList& clip = field->clipShapes;
    if (clip.colours && (edgeCache || colorList)) {
        rasterizer->addShape(clip.edges, clip.colours,
                             clipColour ? clipColour : render::RColor::kEndOfClipChain, nullptr);
        textClip = reinterpret_cast<uintptr_t>(clip.colours);
    }
    if (edgeCache || colorList) rasterizer->addShape(edgeCache, colorList, textClip, layers);
}

}  // namespace coreplayer
