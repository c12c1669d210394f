#pragma once
// One native capture mode of a device, and what `CoreCamera::setMode` asks the device
// for. The device lists its modes on the first request; `excluded` is scratch space of
// the mode selection.

#include <cstdint>

namespace coreplayer {

struct CameraMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;
    bool excluded = false;
};

struct CameraModeRequest {
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;  // the requested rate rounded to the nearest whole number
    bool favorArea = true;
};

}  // namespace coreplayer
