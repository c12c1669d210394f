#pragma once
// Runs a body as code of a movie of a given SWF version: a new movie of the player with
// a security context (an application one unless given), and a code context over the
// library's domain with the compatibility flags of that version, entered for the body's
// duration.

#include <cstdint>
#include <utility>

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerCodeContext.h"
#include "tests/scriptlib/WorkerWorldTestSupport.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {

// Runs `body` as code of a movie of `swfVersion` with the security context `context`.
template <class Body>
auto asContentOf(WorkerWorld& world, coreplayer::CorePlayer* player, int32_t swfVersion,
                 coreplayer::SecurityContext* context, Body&& body) {
    AvmCore* core = world.core;
    coreplayer::ScriptPlayer* movie = coreplayer::ScriptPlayer::create(player);
    world.keep(Atom(movie));
    movie->swfVersion = swfVersion;
    movie->securityContext = context;
    DomainEnv* domainEnv = world.toplevel->builtinMainScript()->abcEnv()->domainEnv();
    auto* codeContext = new (core->gc)
        coreplayer::PlayerCodeContext(movie, domainEnv, core->newCompatibilityFlags(swfVersion), context);
    world.keep(Atom(codeContext));
    MethodFrameScope frame(core, codeContext);
    return std::forward<Body>(body)();
}

// The same as application content.
template <class Body>
auto asContentOfVersion(WorkerWorld& world, coreplayer::CorePlayer* player, int32_t swfVersion, Body&& body) {
    return asContentOf(world, player, swfVersion,
                       player->securityContexts.getContext("app://game/main.swf", 10, true, 1),
                       std::forward<Body>(body));
}

// Two remote sandboxes of different domains: code of either may not reach content of
// the other.
struct RemoteSandboxes {
    coreplayer::SecurityContext* owner;
    coreplayer::SecurityContext* caller;
};
inline RemoteSandboxes twoRemoteSandboxes(coreplayer::CorePlayer* player) {
    RemoteSandboxes sandboxes{player->securityContexts.getContext("http://a.example/a.swf", 10, true, 1),
                              player->securityContexts.getContext("http://b.example/b.swf", 10, true, 1)};
    sandboxes.owner->sandboxType = sandboxes.caller->sandboxType = coreplayer::SecurityContext::kRemote;
    sandboxes.owner->domain = 1;
    sandboxes.caller->domain = 2;
    return sandboxes;
}

}  // namespace Quenvar
