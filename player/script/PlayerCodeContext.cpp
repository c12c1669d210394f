/*
 * Builds the contexts that tie running code to a movie, either directly or through the factory
 * used while a toplevel's builtins are set up, and keeps the movie reachable for the collector.
 */
#include "player/script/PlayerCodeContext.h"

#include "display/swf/ScriptPlayer.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/DomainEnv.h"

namespace coreplayer {

// Reads the movie's version and security context, so the movie must not be null. Code without a
// movie takes the other constructor, as PlayerToplevel::create does.
PlayerCodeContext::PlayerCodeContext(Quenvar::AvmCore* core, ScriptPlayer* movie,
                                     Quenvar::DomainEnv* domainEnv)
    : PlayerCodeContext(movie, domainEnv, core->newCompatibilityFlags(movie->swfVersion),
                        movie->securityContext) {}

PlayerCodeContext::PlayerCodeContext(ScriptPlayer* movie, Quenvar::DomainEnv* domainEnv,
                                     Quenvar::CompatibilityFlags* compatibility,
                                     SecurityContext* securityContext)
    : CodeContext(domainEnv, compatibility), m_movie(movie), m_securityContext(securityContext) {}

bool PlayerCodeContext::gcTrace(Zunder::GC* gc, size_t cursor) {
    CodeContext::gcTrace(gc, cursor);
    // Without this the collector would not see the context's hold on its movie.
    gc->traceObjectPointer(m_movie);
    return false;
}

Quenvar::CodeContext* PlayerCodeContextFactory::create(Quenvar::DomainEnv* domainEnv,
                                                       Quenvar::CompatibilityFlags* compatibility) {
    // The context is allocated on the collector that owns the domain environment. Without a movie
    // its security context is null.
    return new (Zunder::GC::gcOf(domainEnv))
        PlayerCodeContext(m_movie, domainEnv, compatibility, m_movie ? m_movie->securityContext : nullptr);
}

}  // namespace coreplayer
