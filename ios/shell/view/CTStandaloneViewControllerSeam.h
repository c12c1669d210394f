#pragma once
// What the application delegate asks of the standalone view controller, the main
// interface's controller of the stage view: the aspect ratio the stage asked for (1
// portrait, 2 landscape, 3 any; other values none). The standalone view controller
// answers it; a main interface whose controller does not leaves the delegate's
// orientation mask as the window and the status bar make it.

#include <cstdint>

namespace ios {

class CTStandaloneViewControllerSeam {
public:
    virtual ~CTStandaloneViewControllerSeam() = default;
    virtual int32_t aspectRatio() = 0;
};

}  // namespace ios
