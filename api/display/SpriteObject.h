#pragma once
// The native half of a Sprite and of the native classes below it. One made by script
// code gets a node of the script sprite character, with a timeline of its own, at its
// construction.

#include "api/display/ContainerObject.h"

namespace Quenvar {

class SpriteObject : public ContainerObject {
public:
    SpriteObject(VTable* vtable, ScriptObject* delegate);

    // ----- natives
    // Sets the children-constructed flag: the timeline makes no script objects of its
    // children yet, so there is none to construct.
    void constructChildren() { setFlag(kChildrenConstructed, true); }
};

}  // namespace Quenvar
