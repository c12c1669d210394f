#pragma once
// The cursor services of one toplevel's Mouse class: what the platform supports, the
// named cursor scripts choose and the bitmap cursors they register. The chosen cursor is
// the player's `cursorCode`, shared by every toplevel of the player, and is kept only
// where the player shows cursors (`CorePlayer::supportsCursor`); elsewhere a choice is
// ignored unchecked. A stored choice is shown by every view of the player at once. No
// platform here shows bitmap cursors, so registering keeps nothing.

#include <cstdint>

namespace Quenvar {
class ScriptObject;
class String;
}  // namespace Quenvar

namespace coreplayer {

class CorePlayer;

class MouseCursorController {
public:
    // What became of a choice of cursor by name.
    enum class Choice { kIgnored, kNullName, kUnknownName, kChosen };

    explicit MouseCursorController(CorePlayer* player) : player(player) {}
    virtual ~MouseCursorController() = default;

    virtual bool supportsCursor();
    virtual void registerCursor(Quenvar::String* /*name*/, Quenvar::ScriptObject* /*cursor*/) {}
    virtual void unregisterCursor(Quenvar::String* /*name*/) {}
    // Names compare exactly, in the order arrow, button, hand, ibeam, auto.
    virtual Choice setCursor(Quenvar::String* name);
    virtual bool supportsNativeCursor() { return false; }
    // The name of the chosen cursor, null without cursor support; a code outside the
    // names is taken back to auto.
    const char* cursorName();

private:
    CorePlayer* player;
};

}  // namespace coreplayer
