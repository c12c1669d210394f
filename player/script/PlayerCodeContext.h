#pragma once
// The content a run of script code belongs to in a player: the domain environment it
// resolves names in and its compatibility switches (the VM's part), the movie the code
// came with and that movie's security context. Natives read the running code's
// context to learn who calls them; a context without a movie is the player's own code.

#include "base/memory/GCMember.h"
#include "vm/runtime/CodeContext.h"

namespace Quenvar {
class AvmCore;
}  // namespace Quenvar

namespace coreplayer {

class ScriptPlayer;
struct SecurityContext;

class PlayerCodeContext final : public Quenvar::CodeContext {
public:
    // The compatibility switches follow the movie's content version; the security
    // context is the movie's.
    PlayerCodeContext(Quenvar::AvmCore* core, ScriptPlayer* movie, Quenvar::DomainEnv* domainEnv);
    PlayerCodeContext(ScriptPlayer* movie, Quenvar::DomainEnv* domainEnv,
                      Quenvar::CompatibilityFlags* compatibility, SecurityContext* securityContext);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    ScriptPlayer* movie() const { return m_movie; }
    // Owned by the player's security context table; null for the player's own code.
    SecurityContext* securityContext() const { return m_securityContext; }

private:
    Zunder::GCMember<ScriptPlayer> m_movie;
    SecurityContext* m_securityContext;
    // gcTrace names m_movie after the VM's fields; the security context is not collected.
};

// Makes the code contexts of a new toplevel's builtin code: the builtins' own scripts
// run on behalf of the movie the toplevel is made for.
class PlayerCodeContextFactory final : public Quenvar::CodeContextFactory {
public:
    explicit PlayerCodeContextFactory(ScriptPlayer* movie) : m_movie(movie) {}
    Quenvar::CodeContext* create(Quenvar::DomainEnv* domainEnv,
                                 Quenvar::CompatibilityFlags* compatibility) override;

private:
    ScriptPlayer* m_movie;
};

}  // namespace coreplayer
