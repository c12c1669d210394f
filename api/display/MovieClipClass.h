#pragma once
// The class object of MovieClip: a plain class object whose prototype is a new empty
// Object.

#include "api/display/DisplayObjectClass.h"

namespace Quenvar {

class MovieClipClass : public ClassClosure {
public:
    explicit MovieClipClass(VTable* classVTable);
};

}  // namespace Quenvar
