#pragma once
// The class object of Graphics: a plain class object whose prototype is a new empty
// Object. Scripts cannot construct a Graphics; a Shape or Sprite makes its own on the
// first read of its `graphics` property (`create`).

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class DisplayObject;
class GraphicsObject;

class GraphicsClass : public ClassClosure {
public:
    explicit GraphicsClass(VTable* classVTable);

    // A new Graphics drawing into `owner`; null without the class.
    static GraphicsObject* create(Toplevel* toplevel, DisplayObject* owner);
};

}  // namespace Quenvar
