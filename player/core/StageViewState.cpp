/*
 * Passes questions and a full-screen request on to the view of a display list, testing first for a
 * list without one.
 */
#include "player/core/StageViewState.h"

#include "base/geom/SRECT.h"
#include "display/list/DisplayList.h"
#include "player/view/View.h"

namespace coreplayer {

bool viewShowsFullScreen(DisplayList& list) {
    return list.view && list.view->isFullScreen();
}

void requestViewFullScreen(DisplayList& list, bool fullScreen) {
    if (list.view) list.view->setFullScreen(fullScreen, false);
}

bool viewExtentInStageUnits(DisplayList& list, ViewExtent& out) {
    View* view = list.view.get();
    // `out` keeps its former values here, so the caller must look at the answer.
    if (!view) return false;
    Zunder::SRECT content;
    view->getContentRect(&content);
    // The content rectangle need not start at 0, hence the differences.
    out.width = list.scaleFactors.toStageUnits(content.xmax - content.xmin);
    out.height = list.scaleFactors.toStageUnits(content.ymax - content.ymin);
    out.orientation = int32_t(view->getClient()->getOrientation());
    return true;
}

}  // namespace coreplayer
