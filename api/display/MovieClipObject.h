#pragma once
// The native half of a MovieClip: a Sprite that says it is a movie clip. Its timeline
// members come with the timeline natives.

#include "api/display/SpriteObject.h"

namespace Quenvar {

class MovieClipObject : public SpriteObject {
public:
    MovieClipObject(VTable* vtable, ScriptObject* delegate) : SpriteObject(vtable, delegate) {
        setFlag(kIsMovieClip, true);
    }
};

}  // namespace Quenvar
