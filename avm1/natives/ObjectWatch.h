#pragma once
// A weak hold on a legacy object for work that finishes later (a deadline, a check's
// verdict): a root over its own memory, which keeps the weak reference, so that the
// work finds the object while it lives and nothing once it is collected.

#include "avm1/core/ScriptObject.h"
#include "base/memory/GCRoot.h"
#include "player/core/CorePlayer.h"
#include "storage/sharedobject/FaceReference.h"

namespace avm1 {

struct ObjectWatch final : Zunder::GCRoot {
    ObjectWatch(coreplayer::CorePlayer* player, ScriptObject* object)
        : Zunder::GCRoot(player->heap(), this, sizeof(*this)), object(object) {}
    storage::FaceReference<ScriptObject> object;
};

}  // namespace avm1
