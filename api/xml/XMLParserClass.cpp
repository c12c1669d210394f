/*
 * Sets up the parser's class object with a creator for XMLParserObject instances and a vanilla
 * prototype.
 */
#include "api/xml/XMLParserClass.h"

#include "api/xml/XMLParserObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

XMLParserClass::XMLParserClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<XMLParserObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
