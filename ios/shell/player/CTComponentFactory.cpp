#include "ios/shell/player/CTComponentFactory.h"

#include <utility>

namespace ios {

namespace {

CTComponentFactory::PlatformWindowMaker& platformWindowMaker() {
    static CTComponentFactory::PlatformWindowMaker maker;
    return maker;
}

}  // namespace

void CTComponentFactory::setPlatformWindowMaker(PlatformWindowMaker maker) {
    platformWindowMaker() = std::move(maker);
}

coreplayer::PlatformWindow* CTComponentFactory::createPlatformWindow(Quenvar::ScriptObject* windowObject,
                                                                     coreplayer::WindowInitOptions* options,
                                                                     coreplayer::DisplayList* displayList) {
    const PlatformWindowMaker& maker = platformWindowMaker();
    return maker ? maker(windowObject, options, displayList) : nullptr;
}

}  // namespace ios
