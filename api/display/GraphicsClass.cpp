/*
 * Builds Graphics' class object and makes a Graphics for a display object that wants one.
 */
#include "api/display/GraphicsClass.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/GraphicsObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

GraphicsClass::GraphicsClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<GraphicsObject>) {
    createVanillaPrototype();
}

GraphicsObject* GraphicsClass::create(Toplevel* toplevel, DisplayObject* owner) {
    ClassClosure* graphicsClass = apiClass(toplevel, abcblock::Api::vantor_display_Graphics::classIndex);
    // A missing class or an instance of another native type both end as null, so callers must test
    // the result.
    auto* made = graphicsClass ? dynamic_cast<GraphicsObject*>(graphicsClass->newInstance()) : nullptr;
    if (made) made->setOwner(owner);
    return made;
}

}  // namespace Quenvar
