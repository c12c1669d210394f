// The telemetry tests' command handlers.

#include "ListenersCode.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Listeners::code {

using namespace ::Quenvar;

Atom test_telemetry_Handlers_statics_count(ClassClosure*, Atom p_args, MethodEnv* env) {
    Toplevel* toplevel = env->toplevel();
    return toplevel->getPublicProperty(p_args, toplevel->core()->internStringLatin1("length"));
}

Atom test_telemetry_Handlers_statics_fail(ClassClosure*, Atom, MethodEnv* env) {
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    Atom argv[3] = {kNullObjectAtom, stringToAtom(core->internStringLatin1("bad")), intToAtom(1234)};
    core->throwAtom(toplevel->builtinClass(Toplevel::kErrorClass)->construct(2, argv));
}

Atom test_telemetry_Handlers_statics_throwText(ClassClosure*, Atom, MethodEnv* env) {
    AvmCore* core = env->toplevel()->core();
    core->throwAtom(stringToAtom(core->internStringLatin1("x")));
}

Atom test_telemetry_Handlers_statics_nothing(ClassClosure*, Atom, MethodEnv*) {
    return kUndefinedAtom;
}

Atom test_telemetry_Handlers_statics_echo(ClassClosure*, Atom p_args, MethodEnv*) {
    return isObjectAtom(p_args) ? atomObject(p_args)->getUintProperty(0) : kUndefinedAtom;
}

}  // namespace abcblock::Listeners::code
