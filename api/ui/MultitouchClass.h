#pragma once
// The class object of Multitouch, whose statics are the player's multi-touch settings:
// the input mode (stored in the player's `inputMode`, which the touch dispatch reads),
// the modes, gestures and touch points the platform supports, and `mapTouchToMouse`.
//
// Input modes have one table of names and values, searched in order: "none" 0,
// "gesture" 2, "touchPoint" 1; a value is also the platform's capability bit of its
// mode. Setting the mode the player has already makes no call; another mode first
// returns the player to none and then asks for the new one, so a mode the platform
// refuses leaves "none". A core that is no player's core answers as a player without
// touch input and keeps nothing.

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class CorePlayer;
}

namespace Quenvar {

class String;

class MultitouchClass : public ClassClosure {
public:
    explicit MultitouchClass(VTable* classVTable);

    // ----- natives
    // ArgumentError 2008 naming "inputMode" for a mode the table lacks.
    String* get_inputMode();
    // TypeError 2007 for null, ArgumentError 2008 for a name other than the table's
    // (names compare exactly); both name "inputMode".
    void set_inputMode(String* value);
    bool get_supportsTouchEvents();
    bool get_supportsGestureEvents();
    // A new Vector.<String> of the player's gesture names, or null when it has none.
    ScriptObject* get_supportedGestures();
    int32_t get_maxTouchPoints();
    bool get_mapTouchToMouse();
    void set_mapTouchToMouse(bool value);

private:
    coreplayer::CorePlayer* player();
    // The player when it is its own root player: only such a player reports the
    // platform's touch support to scripts.
    coreplayer::CorePlayer* rootPlayer();
};

}  // namespace Quenvar
