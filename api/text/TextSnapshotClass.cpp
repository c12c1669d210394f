/*
 * Sets up the class object and lets native code make instances: create finds the class through the
 * toplevel, builds an instance and then attaches the snapshot to it.
 */
#include "api/text/TextSnapshotClass.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/text/TextSnapshotObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

TextSnapshotClass::TextSnapshotClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<TextSnapshotObject>) {
    createVanillaPrototype();
}

TextSnapshotObject* TextSnapshotClass::create(Toplevel* toplevel, coreplayer::TextSnapshotCore* snapshot) {
    ClassClosure* snapshotClass = apiClass(toplevel, abcblock::Api::vantor_text_TextSnapshot::classIndex);
    // A failed lookup or cast gives null, and nothing is attached.
    auto* made = snapshotClass ? dynamic_cast<TextSnapshotObject*>(snapshotClass->newInstance()) : nullptr;
    if (made) made->setSnapshot(snapshot);
    return made;
}

}  // namespace Quenvar
