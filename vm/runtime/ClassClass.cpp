/*
 * Builds Class's class object through a static creator that sizes the allocation from the type,
 * while the constructor registers the object and gives it a prototype.
 */
#include "vm/runtime/ClassClass.h"

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

ClassClass::ClassClass(VTable* classVTable) : ClassClosure(classVTable) {
    toplevel()->setBuiltinClass(Toplevel::kClassClass, this);
    // This constructs a plain Object, so the toplevel's Object class must already be registered or
    // the prototype stays null.
    createVanillaPrototype();
}

Atom ClassClass::construct(int /*argc*/, Atom* /*argv*/) {
    toplevel()->throwTypeError(ErrorId::NotAConstructor, core()->newStringLatin1("Class$"));
}

ClassClosure* ClassClass::createClassClosure(VTable* classVTable) {
    Traits* type = classVTable->traits();
    const size_t slotArea =
        type->totalSize() > sizeof(ClassClass) ? type->totalSize() - sizeof(ClassClass) : 0;
    return new (Zunder::GC::gcOf(classVTable), slotArea) ClassClass(classVTable);
}

}  // namespace Quenvar
