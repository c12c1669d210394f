// The compiled bodies of RegExp: test, and the prototype functions toString, exec and
// test, which accept only a RegExp receiver and read it through its accessors, so a
// subclass's overrides are what they see.

#include "BuiltinCalls.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/regexp/RegExpClass.h"
#include "vm/builtins/regexp/RegExpObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Builtin::code {

namespace {

using ::Quenvar::Atom;
using ::Quenvar::AvmCore;
using ::Quenvar::MethodEnv;
using ::Quenvar::RegExpClass;
using ::Quenvar::RegExpObject;
using ::Quenvar::Toplevel;
using VMString = ::Quenvar::String;
namespace bodies = ::Quenvar::bodies;
namespace RegExpMethods = RegExp::instance;

// The receiver as a RegExp: TypeError 1034 for anything that is not one; null and
// undefined have no properties to read.
RegExpObject* regExpReceiver(MethodEnv* env, Atom self) {
    Toplevel* toplevel = env->toplevel();
    auto* regexpClass = static_cast<RegExpClass*>(toplevel->builtinClass(Toplevel::kRegExpClass));
    const Atom coerced = toplevel->coerce(self, regexpClass->ivtable()->traits());
    if (!::Quenvar::isObjectAtom(coerced)) env->throwNullOrUndefinedError(self);
    return static_cast<RegExpObject*>(::Quenvar::atomObject(coerced));
}

VMString* appendFlag(AvmCore* core, VMString* text, bool set, char flag) {
    return set ? VMString::concatStrings(text, core->charStrings[uint8_t(flag)]) : text;
}

}  // namespace

// the class initializer of RegExp
Atom RegExp_cinit(RegExpClass* self, MethodEnv* env) {
    RegExp::statics::storeSlotDefaults(self, env);
    bodies::installPrototypeFunctions(env, self,
                                      {{strings::toString, RegExp::closure::cinit_toString},
                                       {strings::exec, RegExp::closure::cinit_exec},
                                       {strings::test, RegExp::closure::cinit_test}});
    return ::Quenvar::kUndefinedAtom;
}

// closure toString: "/source/" and the flags in the order g, i, m, s, x.
VMString* RegExp_closure_cinit_toString(Atom self, MethodEnv* env) {
    RegExpObject* regexp = regExpReceiver(env, self);
    AvmCore* core = env->core();
    VMString* slash = core->charStrings[uint8_t('/')];
    VMString* text = VMString::concatStrings(slash, RegExpMethods::call_get_source(regexp));
    text = VMString::concatStrings(text, slash);
    text = appendFlag(core, text, RegExpMethods::call_get_global(regexp), 'g');
    text = appendFlag(core, text, RegExpMethods::call_get_ignoreCase(regexp), 'i');
    text = appendFlag(core, text, RegExpMethods::call_get_multiline(regexp), 'm');
    text = appendFlag(core, text, RegExpMethods::call_get_dotall(regexp), 's');
    return appendFlag(core, text, RegExpMethods::call_get_extended(regexp), 'x');
}

// closure exec
Atom RegExp_closure_cinit_exec(Atom self, Atom p_s, MethodEnv* env) {
    RegExpObject* regexp = regExpReceiver(env, self);
    return RegExpMethods::call_AS3_exec(regexp, env->core()->convertToString(p_s));
}

// closure test
bool RegExp_closure_cinit_test(Atom self, Atom p_s, MethodEnv* env) {
    RegExpObject* regexp = regExpReceiver(env, self);
    return RegExpMethods::call_AS3_test(regexp, env->core()->convertToString(p_s));
}

// RegExp test: exec through the receiver's dispatch table, so a global pattern moves
// lastIndex as exec does.
bool RegExp_instance_AS3_test(RegExpObject* self, VMString* p_s, MethodEnv* /*env*/) {
    return !::Quenvar::isNullOrUndefinedAtom(RegExpMethods::call_AS3_exec(self, p_s));
}

// the constructor of RegExp: the object is built by the class object's construct.
Atom RegExp_iinit(RegExpObject* self, Atom /*p_pattern*/, Atom /*p_flags*/, MethodEnv* env) {
    RegExp::constructBase(self, env);
    return ::Quenvar::kUndefinedAtom;
}

}  // namespace abcblock::Builtin::code
