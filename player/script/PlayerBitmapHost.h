#pragma once
// What the script bitmaps of a player need of it: the player's bitmap size limit
// (`CorePlayer::isBitmapSizeAllowed`) and canvases whose pixels are memory of their own.
// Banded pixel operations share their rows with the player's background workers. The host never outlives the
// player's VM core that holds it; bitmap cores keep a reference to it and use it only inside their
// operations, never when they are destroyed.

#include <memory>

#include "render/soft/bitmapdata/BitmapDataCore.h"

namespace coreplayer {

class CorePlayer;

class PlayerBitmapHost final : public render::BitmapDataHost {
public:
    explicit PlayerBitmapHost(CorePlayer* player) : m_player(player) {}

    // Also false without a player.
    bool isBitmapSizeAllowed(int32_t width, int32_t height) override;
    std::unique_ptr<render::Canvas> createCanvas(int32_t width, int32_t height, uint32_t kind) override;
    // The player's pool (`CorePlayer::backgroundThreads`); none without a player.
    render::PixelBandWorkers pixelBandWorkers() override;

private:
    CorePlayer* m_player;
};

}  // namespace coreplayer
