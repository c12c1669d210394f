#pragma once
// The class object of Mouse: the pointer's visibility and named cursor, kept by the
// player. Where the player shows no cursor (`CorePlayer::supportsCursor` false, as on a
// touch device) the cursor reads null and setting it is ignored unchecked; registered
// bitmap cursors are never used, so registering and unregistering do nothing. A core
// that is no player's core answers as a player without a cursor. The class's cursor
// controller (MouseCursorController.h) serves its toplevel.

#include "api/ui/MouseCursorController.h"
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
    bool get_supportsCursor() { return cursorController.supportsCursor(); }
    String* get_cursor();
    // With a cursor: TypeError 2007 for null, ArgumentError 2008 for a name other than
    // the cursor names (compared exactly); both name "cursor".
    void set_cursor(String* value);
    void registerCursor(String* name, ScriptObject* cursor) { cursorController.registerCursor(name, cursor); }
    void unregisterCursor(String* name) { cursorController.unregisterCursor(name); }
    bool get_supportsNativeCursor() { return cursorController.supportsNativeCursor(); }

private:
    coreplayer::CorePlayer* player();
    coreplayer::MouseCursorController cursorController;
};

}  // namespace Quenvar
