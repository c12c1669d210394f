#include "builtins/objects/FunctionObject.h"

#include "abc/AbcEnv.h"
#include "abc/Traits.h"
#include "abc/VTable.h"
#include "core/AvmCore.h"
#include "exec/MethodInvocation.h"
#include "methods/MethodEnv.h"
#include "runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr int kNotConstructorError = 1007;

}  // namespace

FunctionObject::FunctionObject(VTable* vtable, ScriptObject* delegate, MethodEnv* callEnv)
    : ScriptObject(vtable, delegate), m_callEnv(callEnv) {}

bool FunctionObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    gc->traceObjectPointer(m_callEnv);
    gc->traceObjectPointer(m_prototype);
    return false;
}

Atom FunctionObject::call(int argc, Atom* argv) { return invokeMethodEnv(toplevel(), m_callEnv, argc, argv); }

Atom FunctionObject::construct(int argc, Atom* argv) {
    // Instances are plain objects of the table the Function instance table names.
    VTable* instances = vtable()->ivtable();
    if (!instances) toplevel()->throwTypeError(kNotConstructorError);
    const size_t extra = instances->traits()->totalSize() - sizeof(ScriptObject);
    ScriptObject* object = new (Zunder::GC::gcOf(this), extra) ScriptObject(instances, m_prototype);
    argv[0] = object->toAtom();
    const Atom result = invokeMethodEnv(toplevel(), m_callEnv, argc, argv);
    return isObjectAtom(result) ? result : object->toAtom();
}

String* FunctionObject::toObjectString() {
    AvmCore* core = this->core();
    MethodEnv* env = getCallMethodEnv();
    String* id = core->intToString(env ? env->method()->methodId() : -1);
    String* text = core->concatStrings(core->newStringLatin1("[object Function-"), id);
    return core->concatStrings(text, core->newStringLatin1("]"));
}

CodeContext* FunctionObject::getCodeContext() {
    AbcEnv* abcEnv = m_callEnv ? m_callEnv->abcEnv() : nullptr;
    return abcEnv ? abcEnv->codeContext() : nullptr;
}

}  // namespace Quenvar
