#include "api/media/SoundAccess.h"

#include "avm1/actions/ActionList.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerCodeContext.h"

namespace Quenvar {

coreplayer::CorePlayer* soundPlayerOf(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    return playerCore ? playerCore->player() : nullptr;
}

const coreplayer::SecurityContext* soundCallerContext(AvmCore* core) {
    auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(core->codeContext());
    if (code && code->securityContext()) return code->securityContext();
    coreplayer::CorePlayer* player = soundPlayerOf(core);
    return player ? player->getRootSecurityContext() : nullptr;
}

bool soundContextMayAccess(const void* caller, const void* other) {
    if (!caller || !other || caller == other) return true;
    return static_cast<const coreplayer::SecurityContext*>(caller)->domain ==
           static_cast<const coreplayer::SecurityContext*>(other)->domain;
}

}  // namespace Quenvar
