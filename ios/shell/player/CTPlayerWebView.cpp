#include "ios/shell/player/CTPlayer.h"
#include "ios/views/PlatformWebViewIOS.h"
#include "player/script/PlayerAvmCore.h"

namespace ios {

// The system's web view serves whichever engine a script asks for.
coreplayer::PlatformWebView* CTPlayer::createWebView(coreplayer::CoreWebViewClient* client,
                                                     bool /*useNative*/) {
    coreplayer::PlayerAvmCore* core = avmCore();
    return core ? PlatformWebViewIOS::createPlatformWebView(core, client) : nullptr;
}

}  // namespace ios
