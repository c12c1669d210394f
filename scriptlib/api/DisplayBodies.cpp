// The compiled bodies of DisplayObject and the classes below it down to Sprite, Shape and
// MovieClip: constructors that run their bases (a Sprite then constructs its children)
// and the two hit-test front ends of the native test.

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCode.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/InteractiveObject.h"
#include "api/display/MorphShapeObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/ShapeObject.h"
#include "api/display/SpriteObject.h"
#include "vm/core/Atom.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace DisplayObjectBodies = vantor_display_DisplayObject;

Atom vantor_display_DisplayObject_iinit(DisplayObject* self, MethodEnv* env) {
    // Null goes in for the one extra argument this base takes; the other constructors here pass
    // their bases nothing beyond self and env.
    DisplayObjectBodies::constructBase(self, nullptr, env);
    return kUndefinedAtom;
}

bool vantor_display_DisplayObject_instance_hitTestObject(DisplayObject* self, DisplayObject* p_obj,
                                                         MethodEnv* env) {
    // The leading false selects the object test. The zero coordinates and the false shape flag
    // only fill the places of the point test, and p_obj is passed on as given, null included.
    return DisplayObjectBodies::instance::call_private_hitTest_(self, false, 0, 0, false, p_obj);
}

bool vantor_display_DisplayObject_instance_hitTestPoint(DisplayObject* self, double p_x, double p_y,
                                                        bool p_shapeFlag, MethodEnv* env) {
    // The leading true selects the point test, with null in the object's place: hitTestPoint(10,
    // 20, true) becomes hitTest_(self, true, 10, 20, true, nullptr).
    return DisplayObjectBodies::instance::call_private_hitTest_(self, true, p_x, p_y, p_shapeFlag, nullptr);
}

Atom vantor_display_InteractiveObject_iinit(InteractiveObject* self, MethodEnv* env) {
    vantor_display_InteractiveObject::constructBase(self, env);
    return kUndefinedAtom;
}

Atom vantor_display_Shape_iinit(ShapeObject* self, MethodEnv* env) {
    vantor_display_Shape::constructBase(self, env);
    return kUndefinedAtom;
}

Atom vantor_display_MorphShape_iinit(MorphShapeObject* self, MethodEnv* env) {
    vantor_display_MorphShape::constructBase(self, env);
    return kUndefinedAtom;
}

Atom vantor_display_DisplayObjectContainer_iinit(ContainerObject* self, MethodEnv* env) {
    vantor_display_DisplayObjectContainer::constructBase(self, env);
    return kUndefinedAtom;
}

Atom vantor_display_Sprite_iinit(SpriteObject* self, MethodEnv* env) {
    vantor_display_Sprite::constructBase(self, env);
    // Must follow constructBase, so that the children are constructed on an object whose base
    // constructors have already run.
    vantor_display_Sprite::instance::call_private_constructChildren(self);
    return kUndefinedAtom;
}

Atom vantor_display_MovieClip_iinit(MovieClipObject* self, MethodEnv* env) {
    // No child step is added at this level; among the constructors here only Sprite's calls
    // constructChildren.
    vantor_display_MovieClip::constructBase(self, env);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
