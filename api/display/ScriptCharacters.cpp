#include "api/display/ScriptCharacters.h"

#include "player/CorePlayer.h"
#include "player/ScriptPlayer.h"

namespace Quenvar {

coreplayer::SCharacter* scriptCharacter(coreplayer::CorePlayer* player, coreplayer::CharacterType kind) {
    if (!player) return nullptr;
    coreplayer::ScriptPlayer* movie = player->currentMovie ? player->currentMovie : player->rootMovie;
    if (!movie) return nullptr;
    const bool sprite = kind == coreplayer::CharacterType::Sprite;
    const uint16_t id = sprite                                      ? coreplayer::CharacterId::ScriptSprite
                        : kind == coreplayer::CharacterType::Button ? coreplayer::CharacterId::ScriptButton
                        : kind == coreplayer::CharacterType::EditText
                            ? coreplayer::CharacterId::ScriptTextField
                            : coreplayer::CharacterId::ScriptShape;
    if (coreplayer::SCharacter* known = movie->findCharacter(id)) return known;
    coreplayer::SCharacter* character = movie->createCharacter(id);
    if (!character) return nullptr;
    character->type = kind;
    character->dataLength = 0;
    if (sprite) character->frameCount = 1;
    return character;
}

}  // namespace Quenvar
