#pragma once
// The class object of Mouse: the pointer's visibility and named cursor, kept by the
// player. Where the player shows no cursor (`CorePlayer::supportsCursor` false, as on a
// touch device) the cursor reads null and setting it is ignored unchecked; registered
// bitmap cursors are never used, so registering and unregistering do nothing. A core
// that is no player's core answers as a player without a cursor.

#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class CorePlayer;
}

namespace Quenvar {

class ScriptObject;
class String;

class MouseClass : public ClassClosure {
public:
    explicit MouseClass(VTable* classVTable);

    // ----- natives
    void hide();
    void show();
    bool get_supportsCursor();
    String* get_cursor();
    // With a cursor: TypeError 2007 for null, ArgumentError 2008 for a name other than
    // the cursor names (compared exactly); both name "cursor".
    void set_cursor(String* value);
    void registerCursor(String* /*name*/, ScriptObject* /*cursor*/) {}
    void unregisterCursor(String* /*name*/) {}
    bool get_supportsNativeCursor() { return false; }

private:
    coreplayer::CorePlayer* player();
};

}  // namespace Quenvar
