#include "api/display/ShapeObject.h"

#include "api/display/ScriptCharacters.h"

namespace Quenvar {

ShapeObject::ShapeObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate) {
    if (!sobject()) createNode(scriptCharacter(player(), coreplayer::CharacterType::Shape));
}

}  // namespace Quenvar
