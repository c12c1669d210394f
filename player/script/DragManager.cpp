/*
 * Tracks the source and target sides of a drag and works out the drop action from what the source
 * allows and what a script chose. Choosing an action and accepting a target share the same pair of
 * fields, so accepting a different target discards the choice.
 */
#include "player/script/DragManager.h"

#include "api/system/ClipboardObject.h"
#include "player/core/CorePlayer.h"
#include "vm/runtime/ScriptObject.h"

namespace coreplayer {

DragManager::DragManager(CorePlayer* player)
    : Zunder::GCRoot(player->gc(), this, sizeof(*this)), m_player(player) {
    resetTargetState();
    resetSourceState();
}

DragManager::~DragManager() {
    resetTargetState();
    resetSourceState();
    m_owner = nullptr;
}

uint32_t DragManager::getDropAction() const {
    if (m_dropActionSet) return m_dropActionBits;
    // Tried in ascending order: allowed actions 6 (move and link) read as 2.
    for (uint32_t action : {kCopy, kMove, kLink})
        if (m_allowedActions & action) return action;
    return 0;
}

uint32_t DragManager::setDropAction(uint32_t action) {
    // The flag is set even when the mask leaves nothing. With only copy (1) allowed, choosing move
    // (2) keeps 0, and getDropAction then answers 0 instead of falling back to copy.
    m_dropActionSet = true;
    m_dropActionBits = m_allowedActions & action;
    return m_dropActionBits;
}

void DragManager::acceptDragDrop(Quenvar::ScriptObject* target) {
    if (!m_dragOverActive) return;
    if (target != m_dropTarget) {
        m_dropActionBits = 0;
        m_dropActionSet = false;
    }
    m_dropTarget = target;
}

void DragManager::doDrag(Quenvar::ScriptObject*, Quenvar::ClipboardObject*, Quenvar::ScriptObject*,
                         Quenvar::ScriptObject*, Quenvar::ScriptObject*) {}

// The dragged clipboard dies with the drag, so a script that kept it cannot use it later.
void DragManager::resetSourceState() {
    m_initiator = nullptr;
    // The clipboard is marked before the member is cleared, while it can still be reached.
    if (m_clipboard) m_clipboard->setAlive(false);
    m_clipboard = nullptr;
    m_sourceReference = nullptr;
    for (uintptr_t& word : m_sourceRecord) word = 0;
}

void DragManager::resetTargetState() {
    m_targetObject = nullptr;
    m_dropTarget = nullptr;
    m_dragOverActive = 0;
    m_allowedActions = 0;
    m_dropActionBits = 0;
    m_dropActionSet = false;
}

}  // namespace coreplayer
