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
    // Constructs the script objects of the children the timeline placed on the node,
    // binding the named ones to this object's variables, and sets the
    // children-constructed flag.
    void constructChildren();
};

}  // namespace Quenvar
