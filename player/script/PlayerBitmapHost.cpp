/*
 * Answers what script bitmaps ask of the player, with a refusal of every size and no worker
 * threads when there is no player.
 */
#include "player/script/PlayerBitmapHost.h"

#include "player/core/CorePlayer.h"
#include "render/bitmaps/HeapCanvas.h"

namespace coreplayer {

bool PlayerBitmapHost::isBitmapSizeAllowed(int32_t width, int32_t height) {
    return m_player && m_player->isBitmapSizeAllowed(width, height);
}

render::PixelBandWorkers PlayerBitmapHost::pixelBandWorkers() {
    render::PixelBandWorkers workers;
    workers.threads = m_player ? m_player->backgroundThreads() : nullptr;
    return workers;
}

std::unique_ptr<render::Canvas> PlayerBitmapHost::createCanvas(int32_t width, int32_t height, uint32_t kind) {
    auto canvas = std::make_unique<render::HeapCanvas>(nullptr, width, height, kind);
    // A canvas that has no pixels is dropped here, so the caller has a single failure to test for,
    // a null result.
    if (!canvas->hasPixels()) return nullptr;
    return canvas;
}

}  // namespace coreplayer
