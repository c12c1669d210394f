#pragma once
// What the launch image controller tells the application delegate: the orientation the
// application launched in (a device or interface orientation code, 1 to 4), kept for
// the stage to start in. The delegate implements it; the controller holds it weakly.

#include <cstdint>

namespace ios {

class CTLaunchOrientationRecorder {
public:
    virtual ~CTLaunchOrientationRecorder() = default;
    virtual void storeLaunchOrientation(int64_t orientation) = 0;
};

}  // namespace ios
