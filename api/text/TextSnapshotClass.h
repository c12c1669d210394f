#pragma once
// The class object of TextSnapshot: a plain class object whose prototype is a new empty
// Object. Its instances made by script code have no snapshot and answer every call with
// its empty result; DisplayObjectContainer.textSnapshot makes them over a clip.

#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class TextSnapshotCore;
}

namespace Quenvar {

class TextSnapshotObject;

class TextSnapshotClass : public ClassClosure {
public:
    explicit TextSnapshotClass(VTable* classVTable);

    // A new instance over the snapshot; null without the class.
    static TextSnapshotObject* create(Toplevel* toplevel, coreplayer::TextSnapshotCore* snapshot);
};

}  // namespace Quenvar
