/*
 * Builds empty functions by running a script method, and uses the first one to finish linking the
 * root objects. The constructor registers the class, makes that function its prototype and then
 * passes the global object to the Object class, so the Object class must already be registered.
 * Later calls and constructions share one path, which refuses arguments before it makes a
 * function.
 */
#include "vm/builtins/objects/FunctionClass.h"

#include "vm/abc/Binding.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr int kEvalErrorClassId = 19;

// The global object the class's scope chain starts from; the builtin main script's
// global object when the chain has none.
ScriptObject* globalOf(ClassClosure* classObject) {
    // Each missing link (no initializer, no scope, an empty scope, an outermost entry that is not
    // an object) leads to the fallback below.
    MethodEnv* init = classObject->vtable()->init();
    ScopeChain* scope = init ? init->scope() : nullptr;
    if (scope && scope->getSize() > 0 && isObjectAtom(scope->getScope(0)))
        return atomObject(scope->getScope(0));
    return classObject->toplevel()->builtinGlobal();
}

}  // namespace

FunctionClass::FunctionClass(VTable* classVTable) : ClassClosure(classVTable) {
    Toplevel* toplevel = this->toplevel();
    toplevel->setBuiltinClass(Toplevel::kFunctionClass, this);
    auto* objectClass = static_cast<ObjectClass*>(toplevel->objectClass());
    FunctionObject* prototype = createEmptyFunction();
    // Made while this class had no prototype, so it delegates to nothing yet.
    prototype->setDelegate(objectClass->prototypePtr());
    setPrototypePtr(prototype);
    objectClass->initPrototype(globalOf(this));
}

Atom FunctionClass::call(int argc, Atom* argv) {
    return construct(argc, argv);
}

Atom FunctionClass::construct(int argc, Atom* /*argv*/) {
    if (argc > 0) {
        // Without a usable EvalError class the same error id is raised through the toplevel, so an
        // argument never gets as far as making a function.
        ScriptObject* evalError = toplevel()->builtinClass(kEvalErrorClassId);
        if (evalError && evalError->asClassClosure())
            evalError->asClassClosure()->throwError(ErrorId::FunctionBodyFormNotSupported);
        toplevel()->throwError(ErrorId::FunctionBodyFormNotSupported);
    }
    return createEmptyFunction()->toAtom();
}

FunctionObject* FunctionClass::createEmptyFunction() {
    ScriptObject* made = newEmptyFunction(this);
    if (!made)
        toplevel()->throwError(ErrorId::MethodNotImplemented,
                               core()->internConstantStringLatin1("createEmptyFunction"));
    return static_cast<FunctionObject*>(made);
}

// Finds the method by name in the class's bindings and runs it. A null answer covers a failed
// lookup as well as a method that returned no object; createEmptyFunction turns both into its
// error.
ScriptObject* FunctionClass::newEmptyFunction(ScriptObject* functionClass) {
    if (!functionClass) return nullptr;
    AvmCore* core = functionClass->core();
    TraitsBindings* bindings = functionClass->traits()->getTraitsBindings();
    if (!bindings) return nullptr;
    String* name = core->internConstantStringLatin1("createEmptyFunction");
    const Binding binding = core->publicNamespaces ? bindings->findBinding(name, core->publicNamespaces)
                                                   : bindings->findBinding(name, core->publicNamespace);
    // A slot or accessor of that name counts as no method, since only a method binding carries an
    // index into the method table.
    if (!isMethodBinding(binding)) return nullptr;
    VTable* vtable = functionClass->vtable();
    const uint32_t index = bindingIndex(binding);
    MethodEnv* env = index < vtable->methodCount() ? vtable->methodEnv(index) : nullptr;
    if (!env) return nullptr;
    // The argument count leaves out the receiver: 0 arguments still need one slot, argv[0].
    Atom argv[1] = {functionClass->toAtom()};
    const Atom result = invokeMethodEnv(functionClass->toplevel(), env, 0, argv);
    return isObjectAtom(result) ? atomObject(result) : nullptr;
}

}  // namespace Quenvar
