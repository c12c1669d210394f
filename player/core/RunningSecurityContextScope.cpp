/*
 * Replaces the player's running security context for the lifetime of one object. The constructor
 * saves the current context and then either installs the given one or leaves the current one
 * alone; the destructor puts the saved one back in both cases. Nested scopes must therefore end in
 * reverse order of their start.
 */
#include "player/core/RunningSecurityContextScope.h"

#include "avm1/actions/ActionList.h"
#include "avm1/core/ScriptRuntime.h"

namespace coreplayer {

namespace {

// The domain whose rights apply to the content: the inexact one for content that
// compares inexact domains, else the exact one.
const net::SecurityDomain* effectiveDomainOf(const SecurityContext& context) {
    return !context.usesExactDomain() && context.inexactDomain ? context.inexactDomain : context.exactDomain;
}

bool keepsRunningContent(const avm1::ScriptRuntime& player, const SecurityContext* entering,
                         const SecurityContext* running) {
    if (!entering || !running || !entering->hidden || player.keepCloneContext) return false;
    const net::SecurityDomain* domain = effectiveDomainOf(*entering);
    // Domains compare by address, and the first test keeps two contexts without a domain from
    // counting as a match.
    return domain && domain == effectiveDomainOf(*running) && running->swfVersion > 6;
}

}  // namespace

RunningSecurityContextScope::RunningSecurityContextScope(avm1::ScriptRuntime* player,
                                                         SecurityContext* context, NullContext whenNull)
    : m_player(player), m_saved(player->runningSecurityContext) {
    if (!context && whenNull == kKeepsRunning) return;
    // Without a saved context the media context is installed after all.
    if (context && context->needsPolicyCheck && m_saved) return;
    if (keepsRunningContent(*player, context, m_saved)) return;
    player->runningSecurityContext = context;
}

RunningSecurityContextScope::~RunningSecurityContextScope() {
    m_player->runningSecurityContext = m_saved;
}

}  // namespace coreplayer
