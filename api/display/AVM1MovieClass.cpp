/*
 * Makes AVM1Movie objects for display nodes, passing the node through the core because construct
 * takes only script arguments. createForNode parks the node in the core and calls construct, whose
 * instance creator picks it up and links node and object to each other.
 */
#include "api/display/AVM1MovieClass.h"

#include "api/display/AVM1MovieObject.h"
#include "display/node/SObject.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

AVM1MovieClass::AVM1MovieClass(VTable* classVTable) : ClassClosure(classVTable, &createForHandedOverNode) {
    createVanillaPrototype();
}

ScriptObject* AVM1MovieClass::createForHandedOverNode(ScriptObject* classObject) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(classObject->core());
    coreplayer::SObject* node = playerCore ? playerCore->nodeBeingWrapped() : nullptr;
    // With no node handed over, as when a script constructs the class itself, the construction is
    // refused.
    if (!node) return cantInstantiateCreateInstanceProc(classObject);
    auto* movie = static_cast<AVM1MovieObject*>(createNativeInstance<AVM1MovieObject>(classObject));
    DisplayObject::setSObject(movie, node);
    // The node names its face weakly: the face's holder keeps it.
    node->linkScriptObjectWeakly(movie);
    return movie;
}

AVM1MovieObject* AVM1MovieClass::createForNode(coreplayer::SObject* node) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (!playerCore) return nullptr;
    struct HandOver {
        coreplayer::PlayerAvmCore* core;
        // The earlier node is put back on leaving, even by an error, so a nested call does not
        // lose the outer one's node.
        coreplayer::SObject* saved;
        ~HandOver() { core->setNodeBeingWrapped(saved); }
    } handOver{playerCore, playerCore->nodeBeingWrapped()};
    playerCore->setNodeBeingWrapped(node);
    // Slot 0 is the receiver, so the array is needed even with 0 arguments.
    Atom receiver[1] = {kNullObjectAtom};
    return static_cast<AVM1MovieObject*>(atomObject(construct(0, receiver)));
}

}  // namespace Quenvar
