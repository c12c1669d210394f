#pragma once
// The placeholder characters of the sprites, text fields, shapes and buttons script code
// makes: one of each kind per movie, made in the current movie's dictionary on first
// use. A shape's character is an empty shape, a button's has no records, a text field's
// no record data.

#include "player/SCharacter.h"

namespace coreplayer {
class CorePlayer;
}

namespace Quenvar {

// Null without a player or a movie to hold the character.
coreplayer::SCharacter* scriptCharacter(coreplayer::CorePlayer* player, coreplayer::CharacterType kind);

}  // namespace Quenvar
