#include "builtins/dictionary/DictionaryClass.h"

#include "abc/Traits.h"
#include "abc/VTable.h"
#include "builtins/dictionary/DictionaryObject.h"
#include "runtime/NativeInstance.h"

namespace Quenvar {

DictionaryClass::DictionaryClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<DictionaryObject>) {
    createVanillaPrototype();
    if (VTable* instances = ivtable()) instances->traits()->setFlag(Traits::kTableThroughPointer, true);
}

}  // namespace Quenvar
