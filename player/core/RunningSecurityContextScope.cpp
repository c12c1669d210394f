#include "player/core/RunningSecurityContextScope.h"

#include "player/core/CorePlayer.h"

namespace coreplayer {

RunningSecurityContextScope::RunningSecurityContextScope(CorePlayer* player, SecurityContext* context)
    : m_player(player), m_saved(player->runningSecurityContext) {
    player->runningSecurityContext = context;
}

RunningSecurityContextScope::~RunningSecurityContextScope() {
    m_player->runningSecurityContext = m_saved;
}

}  // namespace coreplayer
