#include "builtins/dictionary/DictionaryClass.h"

#include "abc/Traits.h"
#include "abc/VTable.h"
#include "builtins/dictionary/DictionaryObject.h"
#include "memory/GC.h"

namespace Quenvar {

DictionaryClass::DictionaryClass(VTable* classVTable) : ClassClosure(classVTable, &createDictionaryObjectProc) {
    createVanillaPrototype();
    if (VTable* instances = ivtable()) instances->traits()->setFlag(Traits::kTableThroughPointer, true);
}

ScriptObject* DictionaryClass::createDictionaryObjectProc(ScriptObject* classObject) {
    auto* self = static_cast<ClassClosure*>(classObject);
    VTable* instances = self->ivtable();
    const size_t extra = instances->traits()->totalSize() - sizeof(DictionaryObject);
    return new (Zunder::GC::gcOf(self), extra) DictionaryObject(instances, self->prototypePtr());
}

}  // namespace Quenvar
