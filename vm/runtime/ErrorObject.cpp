/*
 * Captures a stack trace when an error is constructed and turns it into text on request. Whether
 * traces are on is checked at both moments, against the code running then, so the two answers can
 * differ.
 */
#include "vm/runtime/ErrorObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/StackTrace.h"

namespace Quenvar {

namespace {

bool stackTracesEnabled(AvmCore* core) {
    if (core->debugger) return true;
    // Without a debugger the flags decide; having none counts as off.
    CompatibilityFlags* flags = core->currentCompatibilityFlags();
    return flags && flags->has(CompatibilityFlags::kStackTraces);
}

}  // namespace

ErrorObject::ErrorObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {
    AvmCore* core = this->core();
    if (stackTracesEnabled(core)) m_stackTrace = core->newStackTrace();
}

ErrorObject::~ErrorObject() = default;

bool ErrorObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    gc->traceObjectPointer(m_stackTrace);
    return ScriptObject::gcTrace(gc, cursor);
}

ErrorObject* ErrorObject::fromAtom(Atom atom) {
    return isObjectAtom(atom) ? dynamic_cast<ErrorObject*>(atomObject(atom)) : nullptr;
}

String* ErrorObject::getStackTrace() {
    AvmCore* core = this->core();
    if (!stackTracesEnabled(core)) return nullptr;
    String* text = core->convertToString(toAtom());
    text = core->concatStrings(text, core->charStrings['\n']);
    // An error made while traces were off has no trace, so its text ends after the newline.
    if (m_stackTrace) text = core->concatStrings(text, m_stackTrace->format(core));
    return text;
}

}  // namespace Quenvar
