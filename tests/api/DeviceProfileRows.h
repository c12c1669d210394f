#pragma once
// A device profile of a system version 7.1 device: its model, whether it is a tablet, its
// screen scale (also the engine's scale factor) and its window in points.

#include "player/view/DeviceCapabilities.h"

namespace Quenvar {

inline coreplayer::DeviceProfile deviceProfileOf(const char* model, bool tablet, double scale, double width,
                                                 double height) {
    coreplayer::DeviceProfile profile;
    profile.systemVersion = "7.1";
    profile.model = model;
    profile.tablet = tablet;
    profile.screenScale = scale;
    profile.scaleFactor = scale;
    profile.windowWidth = width;
    profile.windowHeight = height;
    return profile;
}

}  // namespace Quenvar
