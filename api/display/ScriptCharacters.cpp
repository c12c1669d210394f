#include "api/display/ScriptCharacters.h"

#include "ApiConstants.h"
#include "api/display/DisplayObject.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

coreplayer::ScriptPlayer* scriptCharacterMovie(coreplayer::CorePlayer* player) {
    if (!player) return nullptr;
    return player->currentMovie ? player->currentMovie : player->rootMovie;
}

coreplayer::SCharacter* scriptCharacter(coreplayer::CorePlayer* player, coreplayer::CharacterType kind) {
    coreplayer::ScriptPlayer* movie = scriptCharacterMovie(player);
    if (!movie) return nullptr;
    const bool sprite = kind == coreplayer::CharacterType::Sprite;
    const uint16_t id = sprite                                      ? coreplayer::CharacterId::ScriptSprite
                        : kind == coreplayer::CharacterType::Button ? coreplayer::CharacterId::ScriptButton
                        : kind == coreplayer::CharacterType::EditText
                            ? coreplayer::CharacterId::ScriptTextField
                        : kind == coreplayer::CharacterType::TextLine ? coreplayer::CharacterId::TextLine
                                                                      : coreplayer::CharacterId::ScriptShape;
    if (coreplayer::SCharacter* known = movie->findCharacter(id)) return known;
    coreplayer::SCharacter* character = movie->createCharacter(id);
    if (!character) return nullptr;
    character->type = kind;
    character->dataLength = 0;
    if (sprite) character->frameCount = 1;
    return character;
}

void refuseOtherCharacterKind(ScriptObject* classObject, DisplayObject* made,
                              coreplayer::CharacterType kind) {
    coreplayer::SObject* node = made->sobject();
    coreplayer::SCharacter* character = node ? node->character : nullptr;
    if (!character || character->type == kind) return;
    character->type = kind;
    if (coreplayer::CorePlayer* owner = made->player()) owner->setResourceLimitHit(true);
    auto* toplevel = dynamic_cast<coreplayer::PlayerToplevel*>(classObject->toplevel());
    if (!toplevel) return;
    const coreplayer::ScriptPlayer* movie = character->movie;
    toplevel->throwApiError(abcblock::Api::vantor_errors_InvalidSWFError::classIndex,
                            coreplayer::PlayerErrorId::InvalidSwfData,
                            classObject->core()->newStringUTF8FromCString(movie ? movie->url.c_str() : ""));
}

}  // namespace Quenvar
