#include "api/system/IMEClass.h"

#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

IMEObject::IMEObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {
    if (auto* top = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel())) top->setIMEObject(this);
}

IMEClass::IMEClass(VTable* classVTable) : ClassClosure(classVTable, &createIMEInstance) {
    createVanillaPrototype();
}

ScriptObject* IMEClass::createIMEInstance(ScriptObject* classObject) {
    auto* self = static_cast<IMEClass*>(classObject);
    if (!self->m_making)
        self->toplevel()->throwArgumentError(ErrorId::CannotInstantiate,
                                             self->core()->newStringLatin1("IME"));
    return createNativeInstance<IMEObject>(classObject);
}

// The flag lets the instance procedure through for this construction only, also when
// the construction throws.
ScriptObject* IMEClass::makeInstance() {
    struct Making {
        bool& flag;
        explicit Making(bool& making) : flag(making) { flag = true; }
        ~Making() { flag = false; }
    } making(m_making);
    Atom receiver[1] = {toAtom()};
    return atomObject(construct(0, receiver));
}

}  // namespace Quenvar
