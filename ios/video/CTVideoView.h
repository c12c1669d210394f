#pragma once
// The native view of a stage video: a view whose layer is a player layer, so that the
// picture of the player it is given fills the view's frame. The player is the layer's;
// the view keeps nothing else.

#include <memory>

#include "host/avfoundation/AVPlayerLayer.h"
#include "host/uikit/UIView.h"

namespace ios {

class CTVideoView : public host::UIView {
public:
    explicit CTVideoView(host::CGRect frame = host::CGRectZero) : host::UIView(frame) {}

    host::AVPlayerLayer& playerLayer() { return static_cast<host::AVPlayerLayer&>(*layer()); }
    const std::shared_ptr<host::AVPlayer>& player() { return playerLayer().player(); }
    void setPlayer(std::shared_ptr<host::AVPlayer> player) { playerLayer().setPlayer(std::move(player)); }

protected:
    std::shared_ptr<host::CALayer> makeLayer() override { return std::make_shared<host::AVPlayerLayer>(); }
};

}  // namespace ios
