#include "player/core/RunningSecurityContextScope.h"

#include "avm1/actions/ActionList.h"
#include "avm1/core/ScriptRuntime.h"

namespace coreplayer {

RunningSecurityContextScope::RunningSecurityContextScope(avm1::ScriptRuntime* player,
                                                         SecurityContext* context)
    : m_player(player), m_saved(player->runningSecurityContext) {
    if (context && context->needsPolicyCheck && m_saved) return;
    player->runningSecurityContext = context;
}

RunningSecurityContextScope::~RunningSecurityContextScope() {
    m_player->runningSecurityContext = m_saved;
}

}  // namespace coreplayer
