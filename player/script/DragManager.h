#pragma once
// The state of one drag-and-drop gesture of a player: the source side (the initiator,
// the clipboard being dragged and what the platform keeps with them) and the target side
// (what is dragged over this player's objects, the object that accepted the drop, the
// actions the source allows and the one chosen).
//
// Drop actions are a bit set: 1 copy, 2 move, 4 link. `dropActionBits` is always a
// subset of `allowedActions`; until a script chooses an action during the drag
// (`dropActionSet`), the drop action reads as the lowest allowed one. `acceptDragDrop`
// acts only while a drag is over this player (`dragOverActive`).
//
// Resetting the source marks the dragged clipboard dead, so a script that kept it can
// no longer read or write it. This base is the platform without native drag and drop:
// dragging is supported, but `doDrag` starts nothing, so both sides stay reset. A
// platform with drag and drop derives from it and fills the state it raises events for.
//
// The manager is a root of the player's collector: the script objects it holds live as
// long as it does. Main thread only.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"

namespace Quenvar {
class ClipboardObject;
class ScriptObject;
}  // namespace Quenvar

namespace coreplayer {

class CorePlayer;

class DragManager : public Zunder::GCRoot {
public:
    static constexpr uint32_t kCopy = 1;
    static constexpr uint32_t kMove = 2;
    static constexpr uint32_t kLink = 4;

    explicit DragManager(CorePlayer* player);
    ~DragManager() override;

    virtual bool isSupported() const { return true; }
    // The chosen action's bit, or without a choice the lowest allowed one (0: none).
    virtual uint32_t getDropAction() const;
    // Chooses `action` (one bit, 0 for none) within the allowed actions; answers the
    // bit kept.
    virtual uint32_t setDropAction(uint32_t action);
    // While a drag is over this player, `target` becomes the drop target; a new target
    // forgets the action chosen for the previous one.
    virtual void acceptDragDrop(Quenvar::ScriptObject* target);
    virtual bool isDragging() const { return m_clipboard || m_targetObject; }
    // Starts a drag of `clipboard` from `initiator`; nothing on this platform.
    virtual void doDrag(Quenvar::ScriptObject* initiator, Quenvar::ClipboardObject* clipboard,
                        Quenvar::ScriptObject* image, Quenvar::ScriptObject* offset,
                        Quenvar::ScriptObject* options);
    virtual Quenvar::ScriptObject* dragInitiator() const { return m_initiator; }

    CorePlayer* player() const { return m_player; }
    Quenvar::ScriptObject* owner() const { return m_owner; }
    void setOwner(Quenvar::ScriptObject* classObject) { m_owner = classObject; }
    Quenvar::ScriptObject* dropTarget() const { return m_dropTarget; }
    uint32_t allowedActions() const { return m_allowedActions; }

protected:
    void resetSourceState();
    void resetTargetState();

    CorePlayer* m_player;
    Zunder::RCMember<Quenvar::ScriptObject> m_owner;
    Zunder::RCMember<Quenvar::ScriptObject> m_initiator;
    Zunder::RCMember<Quenvar::ClipboardObject> m_clipboard;
    Zunder::RCMember<Quenvar::ScriptObject> m_sourceReference;
    uintptr_t m_sourceRecord[3] = {};
    Zunder::RCMember<Quenvar::ScriptObject> m_targetObject;
    Zunder::RCMember<Quenvar::ScriptObject> m_dropTarget;
    uint32_t m_allowedActions = 0;
    uint32_t m_dropActionBits = 0;
    bool m_dropActionSet = false;
    uintptr_t m_dragOverActive = 0;
};

}  // namespace coreplayer
