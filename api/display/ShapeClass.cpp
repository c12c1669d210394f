#include "api/display/ShapeClass.h"

#include "api/display/ScriptCharacters.h"
#include "api/display/ShapeObject.h"
#include "display/swf/SCharacter.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ShapeClass::ShapeClass(VTable* classVTable) : ClassClosure(classVTable, &createOfShapeCharacter) {
    createVanillaPrototype();
}

// The check runs on the whole object, so a refusal leaves no half-made object behind.
ScriptObject* ShapeClass::createOfShapeCharacter(ScriptObject* classObject) {
    auto* shape = static_cast<ShapeObject*>(createNativeInstance<ShapeObject>(classObject));
    refuseOtherCharacterKind(classObject, shape, coreplayer::CharacterType::Shape);
    return shape;
}

}  // namespace Quenvar
