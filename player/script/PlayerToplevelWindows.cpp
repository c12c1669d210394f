// The platform components a player toplevel asks its player's factory for.

#include "display/list/DisplayList.h"
#include "player/core/CorePlayer.h"
#include "player/script/ComponentFactory.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/PlatformWindow.h"
#include "player/view/View.h"
#include "player/view/WindowInitOptions.h"

namespace coreplayer {

// Has the player's component factory build the platform window, then settles one render mode
// between the options and the display list's view. The core's first window is recorded as its
// initial one and takes the view's mode. For a later window the options' mode goes to the view
// instead.
PlatformWindow* PlayerToplevel::createPlatformWindow(Quenvar::ScriptObject* windowObject,
                                                     WindowInitOptions* options, DisplayList* displayList) {
    PlayerAvmCore* core = playerCore();
    PlatformWindow* platformWindow =
        core->player()->componentFactory()->createPlatformWindow(windowObject, options, displayList);
    // Without a display list there is no view, and no render mode is copied either way.
    View* view = displayList ? displayList->view.get() : nullptr;
    if (!core->initialWindow()) {
        core->setInitialWindow(windowObject);
        if (view) options->renderMode = int32_t(view->renderMode);
    } else if (view) {
        view->renderMode = uint32_t(options->renderMode);
    }
    return platformWindow;
}

}  // namespace coreplayer
