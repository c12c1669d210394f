#pragma once
// The code context of script code of a movie in a player-backed world.

#include <cstdint>
#include <string>

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerCodeContext.h"
#include "tests/scriptlib/WorkerWorldTestSupport.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptEnv.h"

namespace Quenvar {

// Code of `movie` running in the world's builtin domain with the compatibility switches
// of `version` and the security context given; the world keeps the context.
inline coreplayer::PlayerCodeContext* codeContextOfMovie(WorkerWorld& world, coreplayer::ScriptPlayer* movie,
                                                         int32_t version,
                                                         coreplayer::SecurityContext* security) {
    DomainEnv* domainEnv = world.toplevel->builtinMainScript()->abcEnv()->domainEnv();
    auto* context = new (world.core->gc)
        coreplayer::PlayerCodeContext(movie, domainEnv, world.core->newCompatibilityFlags(version), security);
    world.keep(Atom(context));
    return context;
}

// The same for a new movie of `player`, which the world keeps.
inline coreplayer::PlayerCodeContext* movieCodeContext(WorkerWorld& world, coreplayer::CorePlayer& player,
                                                       int32_t version,
                                                       coreplayer::SecurityContext* security) {
    coreplayer::ScriptPlayer* movie = coreplayer::ScriptPlayer::create(&player);
    world.keep(Atom(movie));
    return codeContextOfMovie(world, movie, version, security);
}

// The code context of a movie of content version 30 in the sandbox `sandboxType`, with
// a security context of its own.
inline coreplayer::PlayerCodeContext* sandboxCodeContext(WorkerWorld& world, coreplayer::CorePlayer& player,
                                                         int32_t sandboxType) {
    coreplayer::SecurityContext* security = player.securityContexts.getContextInSandbox(
        "file:///content/sandbox-" + std::to_string(sandboxType) + ".swf", 30, true, sandboxType);
    return movieCodeContext(world, player, 30, security);
}

// Sandboxes and whether they hold the application's privileges: application and runtime
// content do, remote and local-trusted content do not.
struct SandboxPrivilegeCase {
    int32_t sandbox;
    bool held;
};
inline const SandboxPrivilegeCase kSandboxPrivilegeCases[] = {
    {coreplayer::SecurityContext::kApplication, true},
    {coreplayer::SecurityContext::kRuntime, true},
    {coreplayer::SecurityContext::kRemote, false},
    {coreplayer::SecurityContext::kLocalTrusted, false},
};

// Native calls made the way script code of a movie makes them: the movie's code context
// is entered and the frame carries the default XML namespace that running script code
// always has (its scope's, public). A code context entered alone has none, so E4X
// inside it raises 1082.
class MovieScriptFrame {
public:
    MovieScriptFrame(AvmCore* core, CodeContext* context) : m_scope(core, context) {
        core->setDxns(m_scope.frame(), nullptr);
    }

private:
    MethodFrameScope m_scope;
};

}  // namespace Quenvar
