#pragma once
// What the legacy Stage natives ask of a display list's stage view, for code that does
// not reach the view itself: whether it shows full screen, a request to enter or leave
// full screen, and its size in stage units with its orientation.

#include <cstdint>

namespace coreplayer {

class DisplayList;

// False without a view.
bool viewShowsFullScreen(DisplayList& list);
// Nothing without a view; the platform may refuse to enter.
void requestViewFullScreen(DisplayList& list, bool fullScreen);

struct ViewExtent {
    int32_t width = 0;
    int32_t height = 0;
    int32_t orientation = 0;  // ViewClient::Orientation
};
// The view's content size, in stage units; false without a view.
bool viewExtentInStageUnits(DisplayList& list, ViewExtent& out);

}  // namespace coreplayer
