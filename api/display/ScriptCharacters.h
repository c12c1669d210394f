#pragma once
// The placeholder characters of the sprites, text fields, shapes and buttons script code
// makes: one of each kind per movie, made in the current movie's dictionary on first
// use. A shape's character is an empty shape, a button's has no records, a text field's
// no record data.

#include "display/swf/SCharacter.h"

namespace coreplayer {
class CorePlayer;
class ScriptPlayer;
}  // namespace coreplayer

namespace Quenvar {

class DisplayObject;
class ScriptObject;

// The movie whose dictionary holds them: the current movie, else the root movie; null
// without a player or either movie.
coreplayer::ScriptPlayer* scriptCharacterMovie(coreplayer::CorePlayer* player);

// Null without a player or a movie to hold the character.
coreplayer::SCharacter* scriptCharacter(coreplayer::CorePlayer* player, coreplayer::CharacterType kind);

// A display object of `classObject` made over a node whose character is not of `kind`
// (a movie that defines a script character's id as something else) is refused: the
// character becomes `kind`, the player's resource limit is marked hit and InvalidSWFError
// 2136 is raised with the movie's URL. Nothing for a node of that kind or without a
// character.
void refuseOtherCharacterKind(ScriptObject* classObject, DisplayObject* made, coreplayer::CharacterType kind);

}  // namespace Quenvar
