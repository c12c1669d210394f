#pragma once
// The class object of Sprite: a plain class object whose prototype is a new empty Object.

#include "api/display/DisplayObjectClass.h"

namespace Quenvar {

class SpriteClass : public ClassClosure {
public:
    explicit SpriteClass(VTable* classVTable);
};

}  // namespace Quenvar
