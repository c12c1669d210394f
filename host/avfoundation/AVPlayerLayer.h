#pragma once
// The layer that shows a player's pictures. It keeps the player, how the picture fills
// the layer (`videoGravity`), and whether a picture can be shown yet, which a script
// sets (`setReadyForDisplay`) as the first decoded picture would.

#include <memory>
#include <string>

#include "host/avfoundation/AVPlayer.h"
#include "host/quartzcore/CALayer.h"

namespace host {

inline constexpr const char* AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr const char* AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

class AVPlayerLayer : public CALayer {
public:
    const std::shared_ptr<AVPlayer>& player() const { return m_player; }
    void setPlayer(std::shared_ptr<AVPlayer> player) { m_player = std::move(player); }
    const std::string& videoGravity() const { return m_videoGravity; }
    void setVideoGravity(std::string gravity) { m_videoGravity = std::move(gravity); }
    bool isReadyForDisplay() const { return m_readyForDisplay; }

    // ----- Script
    void setReadyForDisplay(bool ready) { m_readyForDisplay = ready; }

private:
    std::shared_ptr<AVPlayer> m_player;
    std::string m_videoGravity = AVLayerVideoGravityResizeAspect;
    bool m_readyForDisplay = false;
};

}  // namespace host
