#include "api/notifications/RemoteNotifierSubscribeOptionsObject.h"

#include "vm/builtins/objects/VectorClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr const char* kStyleNames[] = {"alert", "sound", "badge"};

bool isStyleName(Atom element) {
    if (!isStringAtom(element)) return false;
    String* name = atomString(element);
    for (const char* style : kStyleNames)
        if (name->equalsLatin1(style)) return true;
    return false;
}

}  // namespace

bool RemoteNotifierSubscribeOptionsObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_notificationStyles);
    return ScriptObject::gcTrace(gc, cursor);
}

void RemoteNotifierSubscribeOptionsObject::set_notificationStyles(ScriptObject* styles) {
    Toplevel* top = toplevel();
    AvmCore* avm = core();
    ScriptObject* kept = VectorClass::of(top)->newVector(top->builtinClass(Toplevel::kStringClass));
    uint32_t count = 0;
    const uint32_t length = styles ? styles->getLengthProperty() : 0;
    for (uint32_t i = 0; i < length; ++i) {
        const Atom element = styles->getUintProperty(i);
        if (isStyleName(element))
            kept->setUintProperty(count++, avm->internString(atomString(element))->toAtom());
    }
    m_notificationStyles = kept;
}

}  // namespace Quenvar
