// The compiled body of the touch document class: the square a timeline would place.

#include "TouchSequenceBlockCode.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "vm/core/Atom.h"

namespace abcblock::TouchSequenceBlock::code {

// Character 1 of the movie at depth 1 of the sprite, unnamed: it takes no script object,
// so its input goes to the sprite.
Quenvar::Atom test_touch_Main_instance_fill(Quenvar::MovieClipObject* self, Quenvar::Atom p_sprite,
                                            Quenvar::MethodEnv*) {
    auto* sprite = Quenvar::isObjectAtom(p_sprite)
                       ? dynamic_cast<Quenvar::DisplayObject*>(Quenvar::atomObject(p_sprite))
                       : nullptr;
    if (!sprite || !sprite->sobject()) return Quenvar::kUndefinedAtom;
    coreplayer::CorePlayer* player = self->player();
    coreplayer::PlaceInfo info;
    info.flags = coreplayer::PlaceInfo::kHasCharacter | coreplayer::PlaceInfo::kHasMatrix;
    info.character = self->sobject()->timeline->movie->findCharacter(1);
    info.matrix.setIdentity(player);
    info.depth = 1;
    player->placeObject(sprite->sobject(), info);
    return Quenvar::kUndefinedAtom;
}

}  // namespace abcblock::TouchSequenceBlock::code
