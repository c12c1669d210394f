#include "vm/builtins/regexp/RegExpObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

ScriptObject* AvmCore::newRegExp(ClassClosure* regexpClass, String* pattern, String* flags) {
    return RegExpObject::create(regexpClass->ivtable(), regexpClass->prototypePtr(), pattern, flags);
}

}  // namespace Quenvar
