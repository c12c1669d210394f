#pragma once
// UIKit's fonts as far as the engine asks of them: the device's font families. A family
// is listed when the drawing layer has a file for its regular face
// (`host/coregraphics/CGFont.h`); the system family's name begins with ".", as the
// device's hidden families do. Safe from any thread.

#include <string>
#include <vector>

namespace host {

class UIFont {
public:
    // The names (UTF-8) of the device's font families, in the device's order.
    static std::vector<std::string> familyNames();
};

}  // namespace host
