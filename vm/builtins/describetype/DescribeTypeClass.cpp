/*
 * Each native makes a TypeDescriber on the stack for the toplevel of `global` and passes the value
 * on, so no describer state is carried from one call to the next.
 */
#include "vm/builtins/describetype/DescribeTypeClass.h"

#include "vm/builtins/describetype/TypeDescriber.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

Atom DescribeTypeClass::describeTypeJSON(ScriptObject* global, Atom o, uint32_t flags) {
    TypeDescriber describer(global->toplevel());
    return describer.describeTypeJSON(o, flags);
}

String* DescribeTypeClass::getQualifiedClassName(ScriptObject* global, Atom value) {
    TypeDescriber describer(global->toplevel());
    return describer.getQualifiedClassName(value);
}

String* DescribeTypeClass::getQualifiedSuperclassName(ScriptObject* global, Atom value) {
    TypeDescriber describer(global->toplevel());
    return describer.getQualifiedSuperclassName(value);
}

}  // namespace Quenvar
