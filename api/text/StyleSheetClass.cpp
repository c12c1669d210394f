#include "api/text/StyleSheetClass.h"

#include "api/text/StyleSheetObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

StyleSheetClass::StyleSheetClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<StyleSheetObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
