#include "vm/builtins/dictionary/DictionaryClass.h"

#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/dictionary/DictionaryObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

DictionaryClass::DictionaryClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<DictionaryObject>) {
    createVanillaPrototype();
    if (VTable* instances = ivtable()) instances->traits()->setFlag(Traits::kTableThroughPointer, true);
}

}  // namespace Quenvar
