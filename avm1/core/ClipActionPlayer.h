#pragma once
// What clip actions ask of the player: the action lists blocks are queued to, the
// security context of a movie's root, and the resource-limit flag that malformed
// clip-action data raise. The player core implements it.

#include <cstdint>

#include "base/containers/SharedDataPosition.h"

namespace coreplayer {
class ScriptPlayer;
class SecurityContext;
}  // namespace coreplayer

namespace avm1 {

// One queued action block: the bytes it may run, from the block's first action to
// the end of its record. The bytes are kept as their place in the movie's buffer, which
// moves them when it grows.
struct ClipActionEntry {
    coreplayer::ScriptPlayer* movie;
    Zunder::SharedDataPosition actions;
    int32_t offset;
    coreplayer::SecurityContext* securityContext;
    uint32_t availableLength;
};

class ClipActionQueue {
public:
    virtual ~ClipActionQueue() = default;
    virtual void push(const ClipActionEntry& entry) = 0;
};

class ClipActionPlayer {
public:
    virtual ~ClipActionPlayer() = default;
    // Each may be null: a block for a missing list counts as matched and is dropped.
    virtual ClipActionQueue* firstActionList() = 0;
    virtual ClipActionQueue* secondActionList() = 0;
    virtual ClipActionQueue* initializeActionList() = 0;
    virtual coreplayer::SecurityContext* rootSecurityContextOf(coreplayer::ScriptPlayer* movie) = 0;
    virtual void setResourceLimitHit(bool hit) = 0;
};

}  // namespace avm1
