#include "player/core/RunningSecurityContextScope.h"

#include "avm1/core/ScriptRuntime.h"

namespace coreplayer {

RunningSecurityContextScope::RunningSecurityContextScope(avm1::ScriptRuntime* player,
                                                         SecurityContext* context)
    : m_player(player), m_saved(player->runningSecurityContext) {
    player->runningSecurityContext = context;
}

RunningSecurityContextScope::~RunningSecurityContextScope() {
    m_player->runningSecurityContext = m_saved;
}

}  // namespace coreplayer
