#include "builtins/regexp/RegExpObject.h"
#include "core/AvmCore.h"
#include "runtime/ClassClosure.h"

namespace Quenvar {

ScriptObject* AvmCore::newRegExp(ClassClosure* regexpClass, String* pattern, String* flags) {
    return RegExpObject::create(regexpClass->ivtable(), regexpClass->prototypePtr(), pattern, flags);
}

}  // namespace Quenvar
