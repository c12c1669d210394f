// The compiled bodies of the document classes: the placement a timeline would make, and
// a resource limit hit.

#include "DocumentClassBlockCode.h"
#include "api/display/MovieClipObject.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"

namespace abcblock::DocumentClassBlock::code {

// Character 1 of the movie, a shape, named "late" at depth 10.
Quenvar::Atom test_doc_Main_instance_placeLate(Quenvar::MovieClipObject* self, Quenvar::MethodEnv*) {
    coreplayer::SObject* node = self->sobject();
    coreplayer::CorePlayer* player = self->player();
    coreplayer::PlaceInfo info;
    info.flags = coreplayer::PlaceInfo::kHasCharacter | coreplayer::PlaceInfo::kHasMatrix |
                 coreplayer::PlaceInfo::kHasName;
    info.character = node->timeline->movie->findCharacter(1);
    info.matrix.setIdentity(player);
    info.depth = 10;
    info.name = "late";
    if (coreplayer::SObject* placed = player->placeObject(node, info))
        player->avmCore()->queueForConstruction(placed);
    return Quenvar::kUndefinedAtom;
}

// The player's resource limit, as an allocation past it would hit it.
Quenvar::Atom test_doc_Exhausting_instance_hitResourceLimit(Quenvar::MovieClipObject* self,
                                                            Quenvar::MethodEnv*) {
    self->player()->setResourceLimitHit(true);
    return Quenvar::kUndefinedAtom;
}

}  // namespace abcblock::DocumentClassBlock::code
