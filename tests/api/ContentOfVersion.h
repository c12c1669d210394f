#pragma once
// Runs a body as code of a movie of a given SWF version: a new movie of the player with
// an application security context, and a code context over the library's domain with
// the compatibility flags of that version, entered for the body's duration.

#include <cstdint>
#include <utility>

#include "player/CorePlayer.h"
#include "player/PlayerCodeContext.h"
#include "player/ScriptPlayer.h"
#include "tests/scriptlib/WorkerWorldTestSupport.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {

template <class Body>
auto asContentOfVersion(WorkerWorld& world, coreplayer::CorePlayer* player, int32_t swfVersion, Body&& body) {
    AvmCore* core = world.core;
    coreplayer::ScriptPlayer* movie = coreplayer::ScriptPlayer::create(player);
    world.keep(Atom(movie));
    movie->swfVersion = swfVersion;
    movie->securityContext = player->securityContexts.getContext("app://game/main.swf", 10, true, 1);
    DomainEnv* domainEnv = world.toplevel->builtinMainScript()->abcEnv()->domainEnv();
    auto* context = new (core->gc) coreplayer::PlayerCodeContext(
        movie, domainEnv, core->newCompatibilityFlags(swfVersion), movie->securityContext);
    world.keep(Atom(context));
    MethodFrameScope frame(core, context);
    return std::forward<Body>(body)();
}

}  // namespace Quenvar
