#include "api/system/DragManagerClass.h"

#include "ApiCallsPackage.vantor.desktop.h"
#include "api/ApiClassLookup.h"
#include "api/display/InteractiveObject.h"
#include "api/system/ClipboardObject.h"
#include "net/security/AccessDecisions.h"
#include "player/core/CorePlayer.h"
#include "player/script/DragManager.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

using coreplayer::DragManager;
namespace Actions = abcblock::Api::vantor_desktop_NativeDragActions;

// The action bits in the order of NativeDragActions' constants; none last.
constexpr uint32_t kActionBits[] = {DragManager::kCopy, DragManager::kMove, DragManager::kLink};

}  // namespace

DragManagerClass::DragManagerClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    m_dragManager = player ? player->getDragManager() : nullptr;
    if (m_dragManager) m_dragManager->setOwner(this);
}

String* DragManagerClass::actionName(uint32_t index) {
    ScriptObject* actions = apiClass(toplevel(), Actions::classIndex);
    switch (index) {
        case 0:
            return Actions::statics::get_COPY(actions);
        case 1:
            return Actions::statics::get_MOVE(actions);
        case 2:
            return Actions::statics::get_LINK(actions);
        default:
            return Actions::statics::get_NONE(actions);
    }
}

bool DragManagerClass::get_isSupported() {
    return m_dragManager && m_dragManager->isSupported();
}

String* DragManagerClass::get_dropAction() {
    const uint32_t action = m_dragManager ? m_dragManager->getDropAction() : 0;
    for (uint32_t index = 0; index < 3; ++index)
        if (action == kActionBits[index]) return actionName(index);
    return actionName(3);
}

void DragManagerClass::set_dropAction(String* action) {
    uint32_t bit = 0;
    for (uint32_t index = 0; index < 3 && !bit; ++index) {
        String* name = actionName(index);
        if (action && name && action->equals(name)) bit = kActionBits[index];
    }
    if (m_dragManager) m_dragManager->setDropAction(bit);
}

void DragManagerClass::acceptDragDrop(ScriptObject* target) {
    if (!target) toplevel()->throwNullArgumentError("target");
    if (m_dragManager) m_dragManager->acceptDragDrop(target);
}

bool DragManagerClass::get_isDragging() {
    return m_dragManager && m_dragManager->isDragging();
}

InteractiveObject* DragManagerClass::get_dragInitiator() {
    auto* initiator =
        m_dragManager ? dynamic_cast<InteractiveObject*>(m_dragManager->dragInitiator()) : nullptr;
    if (!initiator) return nullptr;
    return net::canAccess(initiator->callerSecurityContext(), initiator->securityContext()) ? initiator
                                                                                            : nullptr;
}

void DragManagerClass::doDrag(ScriptObject* dragInitiator, ScriptObject* clipboard, ScriptObject* dragImage,
                              ScriptObject* offset, ScriptObject* allowedActions) {
    if (!clipboard) toplevel()->throwNullArgumentError("clipboard");
    if (m_dragManager)
        m_dragManager->doDrag(dragInitiator, static_cast<ClipboardObject*>(clipboard), dragImage, offset,
                              allowedActions);
}

}  // namespace Quenvar
