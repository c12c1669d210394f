#pragma once
// The class object of NativeDragManager, whose statics are the player's drag manager
// (`CorePlayer::getDragManager`). Drop actions cross as the names of NativeDragActions
// ("copy", "move", "link", "none"); a name that is none of the first three chooses no
// action. The initiator of a drag is shown only to code that may access its content.
// Without a drag manager (a core that is no player's, or a player closing) the statics
// answer as with no drag and change nothing. The manager is asked of the player at each
// call, never kept: a closing player lets it go while its scripts may still run.
// Scripts cannot make an instance.

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class CorePlayer;
class DragManager;
}  // namespace coreplayer

namespace Quenvar {

class InteractiveObject;
class String;

class DragManagerClass : public ClassClosure {
public:
    explicit DragManagerClass(VTable* classVTable);

    // ----- natives
    bool get_isSupported();
    String* get_dropAction();
    void set_dropAction(String* action);
    // TypeError 2007 naming "target" for null.
    void acceptDragDrop(ScriptObject* target);
    bool get_isDragging();
    InteractiveObject* get_dragInitiator();
    // TypeError 2007 naming "clipboard" for null.
    void doDrag(ScriptObject* dragInitiator, ScriptObject* clipboard, ScriptObject* dragImage,
                ScriptObject* offset, ScriptObject* allowedActions);

private:
    // The names of the actions copy, move, link and none, NativeDragActions' constants.
    String* actionName(uint32_t index);
    coreplayer::DragManager* dragManager() const;

    coreplayer::CorePlayer* m_player = nullptr;  // the core's, which outlives it
};

}  // namespace Quenvar
