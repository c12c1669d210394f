/*
 * Setting the display state ignores the requested name: without a native window it throws, and
 * with one it changes nothing.
 */
#include "api/display/WorkerPlatformStage.h"

#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"

namespace Quenvar {

void WorkerPlatformStage::setDisplayState(StageObject* stage, String* /*name*/) {
    if (!getNativeWindow(stage))
        m_toplevel->throwIllegalOperationError(coreplayer::PlayerErrorId::ClosedWindowOperation);
}

}  // namespace Quenvar
