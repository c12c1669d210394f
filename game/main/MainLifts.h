#pragma once
// The frame loop's course clock and lifts (MainLiftBodies.cpp): in every pass of play the
// clock's hands show the player's game time and each lift's picture is drawn at its
// height, which then moves. `childNamed` is holder.getChildByName(name), called by name
// as the script calls it on whatever `holder` holds.

#include "vm/core/AtomType.h"

namespace Quenvar {
class MethodEnv;
class MethodFrame;
class MovieClipObject;
class String;
}  // namespace Quenvar

namespace abcblock::Main::code {

void moveClockAndLifts(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);

Quenvar::Atom childNamed(Quenvar::MethodFrame* frame, Quenvar::MethodEnv* env, Quenvar::Atom holder,
                         Quenvar::String* name);

}  // namespace abcblock::Main::code
