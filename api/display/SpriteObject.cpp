#include "api/display/SpriteObject.h"

#include "api/display/ScriptCharacters.h"
#include "player/PlayerAvmCore.h"

namespace Quenvar {

SpriteObject::SpriteObject(VTable* vtable, ScriptObject* delegate) : ContainerObject(vtable, delegate) {
    if (!sobject()) createNode(scriptCharacter(player(), coreplayer::CharacterType::Sprite));
}

void SpriteObject::constructChildren() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (playerCore && sobject()) playerCore->constructChildren(sobject());
    setFlag(kChildrenConstructed, true);
}

}  // namespace Quenvar
