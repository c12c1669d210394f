#include "api/display/SpriteObject.h"

#include "api/display/ScriptCharacters.h"

namespace Quenvar {

SpriteObject::SpriteObject(VTable* vtable, ScriptObject* delegate) : ContainerObject(vtable, delegate) {
    if (!sobject()) createNode(scriptCharacter(player(), coreplayer::CharacterType::Sprite));
}

}  // namespace Quenvar
