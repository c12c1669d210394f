#include "api/system/JSClipboardClass.h"

#include "api/system/ClipboardObject.h"

namespace Quenvar {

JSClipboardClass::JSClipboardClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

bool JSClipboardClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

ScriptObject* JSClipboardClass::create(bool writable, bool forDragging, ClipboardObject* clipboard,
                                       ScriptObject* dragOptions) {
    Atom arguments[5] = {kNullObjectAtom, writable ? kTrueAtom : kFalseAtom,
                         forDragging ? kTrueAtom : kFalseAtom,
                         clipboard ? clipboard->toAtom() : kNullObjectAtom,
                         dragOptions ? dragOptions->toAtom() : kNullObjectAtom};
    return atomObject(constructWithProc(&createScriptObjectProc, 4, arguments));
}

}  // namespace Quenvar
