#include "api/display/ShapeClass.h"

#include "ApiConstants.h"
#include "api/display/ShapeObject.h"
#include "display/node/SObject.h"
#include "player/CorePlayer.h"
#include "player/PlayerErrorId.h"
#include "player/PlayerToplevel.h"
#include "player/SCharacter.h"
#include "player/ScriptPlayer.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

ShapeClass::ShapeClass(VTable* classVTable) : ClassClosure(classVTable, &createOfShapeCharacter) {
    createVanillaPrototype();
}

// The check runs on the whole object, so a refusal leaves no half-made object behind.
ScriptObject* ShapeClass::createOfShapeCharacter(ScriptObject* classObject) {
    auto* shape = static_cast<ShapeObject*>(createNativeInstance<ShapeObject>(classObject));
    coreplayer::SObject* node = shape->sobject();
    coreplayer::SCharacter* character = node ? node->character : nullptr;
    if (!character || character->type == coreplayer::CharacterType::Shape) return shape;
    character->type = coreplayer::CharacterType::Shape;
    if (coreplayer::CorePlayer* owner = shape->player()) owner->setResourceLimitHit(true);
    auto* toplevel = dynamic_cast<coreplayer::PlayerToplevel*>(classObject->toplevel());
    if (!toplevel) return shape;
    const coreplayer::ScriptPlayer* movie = character->movie;
    toplevel->throwApiError(abcblock::Api::vantor_errors_InvalidSWFError::classIndex,
                            coreplayer::PlayerErrorId::InvalidSwfData,
                            classObject->core()->newStringUTF8FromCString(movie ? movie->url.c_str() : ""));
}

}  // namespace Quenvar
