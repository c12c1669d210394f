#include "display/list/DisplayList.h"
#include "player/view/View.h"

namespace coreplayer {

bool View::trackButtons(Zunder::SPOINT point, bool buttonDown) {
    DisplayList* list = display.get();
    if (!list) return false;
    const bool changed = list->trackButton(list->buttonAt(point), buttonDown, 0);
    if (changed && canShowCursor()) updateCursor();
    return changed;
}

}  // namespace coreplayer
