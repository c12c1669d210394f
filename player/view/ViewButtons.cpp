#include "display/list/DisplayList.h"
#include "player/view/View.h"

namespace coreplayer {

bool View::trackButtons(Zunder::SPOINT point, bool buttonDown) {
    DisplayList* list = display.get();
    if (!list) return false;
    return list->trackButton(list->buttonAt(point), buttonDown, 0);
}

}  // namespace coreplayer
