/*
 * Makes the player's native playback for a stage video stream and its movie player for a Stage3D
 * video texture.
 */
#include "ios/shell/player/CTPlayer.h"
#include "ios/video/MovieTexturePlayer.h"
#include "ios/video/StageVideoNativePlayback.h"

namespace ios {

std::unique_ptr<coreplayer::NetStreamNativePlayback> CTPlayer::createNativePlayback(
    coreplayer::NetStreamCore& stream, Quenvar::StageVideoObject& stageVideo) {
    return StageVideoNativePlayback::create(stream, stageVideo, *this);
}

std::unique_ptr<coreplayer::VideoTexturePlayer> CTPlayer::createVideoTexturePlayer(
    stage3d::VideoTextureCore& texture) {
    // A texture of another class gives null instead of a player.
    auto* platformTexture = dynamic_cast<IOSVideoTextureImpl*>(&texture);
    if (!platformTexture) return nullptr;
    return std::make_unique<MovieTexturePlayer>(*platformTexture, this);
}

}  // namespace ios
