// The render cache of a display object: the edges and colours its last draw built.
// Edges go back to the player's edge allocator; colours are the object's own.

#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "render/gpu/draw/DeviceTextCache.h"
#include "render/soft/fills/RColor.h"
#include "text/classic/RichEdit.h"

namespace coreplayer {

// The rasterizer of the display list the object draws into, while that list's surface
// (or the bitmap a draw paints) has a canvas; none for private targets, which have no
// rasterizer of their own yet.
render::RasterContext* SObject::getRasterContext() const {
    if (!rasterTarget || !rasterTarget->owner) return nullptr;
    return rasterTarget->owner->rasterContextFor(rasterTarget);
}

void SObject::freeEdges() {
    player->edgeAllocator.freeChain(edgeCache);
    player->edgeAllocator.freeChain(edgeCopyList);
    edgeCache = edgeCopyList = nullptr;
    if (drawnShape) drawnShape->valid = false;
    if (textclassic::RichEdit* field = richEdit()) field->cacheBox.forget();
    while (render::RColor* colour = colorList) {
        colorList = colour->nextInShape;
        delete colour;
    }
}

void SObject::freeCache() {
    freeEdges();
    delete gpuTextCache;
    if (textclassic::RichEdit* field = richEdit()) field->freeDrawCaches();
    flags &= ~uint32_t(kHitTestBuild);
}

}  // namespace coreplayer
