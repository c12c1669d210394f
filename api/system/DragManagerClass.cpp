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
    m_player = playerCore ? playerCore->player() : nullptr;
    if (DragManager* manager = dragManager()) manager->setOwner(this);
}

DragManager* DragManagerClass::dragManager() const {
    return m_player ? m_player->getDragManager() : nullptr;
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
    DragManager* manager = dragManager();
    return manager && manager->isSupported();
}

String* DragManagerClass::get_dropAction() {
    DragManager* manager = dragManager();
    const uint32_t action = manager ? manager->getDropAction() : 0;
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
    if (DragManager* manager = dragManager()) manager->setDropAction(bit);
}

void DragManagerClass::acceptDragDrop(ScriptObject* target) {
    if (!target) toplevel()->throwNullArgumentError("target");
    if (DragManager* manager = dragManager()) manager->acceptDragDrop(target);
}

bool DragManagerClass::get_isDragging() {
    DragManager* manager = dragManager();
    return manager && manager->isDragging();
}

InteractiveObject* DragManagerClass::get_dragInitiator() {
    DragManager* manager = dragManager();
    auto* initiator = manager ? dynamic_cast<InteractiveObject*>(manager->dragInitiator()) : nullptr;
    if (!initiator) return nullptr;
    return net::canAccess(initiator->callerSecurityContext(), initiator->securityContext()) ? initiator
                                                                                            : nullptr;
}

void DragManagerClass::doDrag(ScriptObject* dragInitiator, ScriptObject* clipboard, ScriptObject* dragImage,
                              ScriptObject* offset, ScriptObject* allowedActions) {
    if (!clipboard) toplevel()->throwNullArgumentError("clipboard");
    if (DragManager* manager = dragManager())
        manager->doDrag(dragInitiator, static_cast<ClipboardObject*>(clipboard), dragImage, offset,
                        allowedActions);
}

}  // namespace Quenvar
