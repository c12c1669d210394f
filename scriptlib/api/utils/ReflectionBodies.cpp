// The compiled bodies of the reflection functions of vantor.utils: each forwards to its
// builtin function of package quenvar. describeType describes with every flag but the
// instance-traits one and names the alias the value's class is registered under.

#include "ApiCode.h"
#include "BuiltinConstants.h"
#include "api/utils/VantorUtilScript.h"
#include "vm/builtins/describetype/DescribeTypeClass.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

// Works in two steps: the builtin describeType, looked up by name in package quenvar, builds the
// XML, then the alias is added to that same object before it is returned.
ScriptObject* script362_vantor_utils_describeType(ScriptObject* self, Atom p_p0, MethodEnv* env) {
    AvmCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    Namespace* quenvar = core->internNamespace(
        core->newNamespaceForURI(core->internStringLatin1("quenvar"), Namespace::kPublic));
    const Multiname describeType(quenvar, core->internStringLatin1("describeType"));
    // The object that defines the builtin serves three times below: its slot holds the flags, it
    // is the receiver of the call, and its vtable is where the lookup of the method starts.
    ScriptObject* defining = toplevel->builtinMainScript()->finddef(&describeType);
    const Atom flags =
        defining->getSlotAtom(abcblock::Builtin::script21::global::slot::quenvar_VANTOR10_FLAGS);
    // Element 0 is the receiver and is not counted, so the call passes 2 for the value and the
    // flags.
    Atom arguments[3] = {defining->toAtom(), p_p0, flags};
    const Atom described =
        toplevel->callproperty(defining->toAtom(), &describeType, 2, arguments, defining->vtable());
    auto* x = static_cast<XMLObject*>(atomObject(described));
    // A null alias leaves the description as the builtin made it, so the name is present only for
    // a class that has an alias.
    if (::Quenvar::String* alias = VantorUtilScript::getAliasName(self, p_p0))
        x->putE4X(Multiname(core->findPublicNamespace(), core->internStringLatin1("alias"), true),
                  alias->toAtom());
    return x;
}

::Quenvar::String* script362_vantor_utils_getQualifiedClassName(ScriptObject* self, Atom p_p0,
                                                                MethodEnv* /*env*/) {
    // Unlike describeType, this calls the native class directly, with no lookup by name and no
    // flags.
    return DescribeTypeClass::getQualifiedClassName(self, p_p0);
}

::Quenvar::String* script362_vantor_utils_getQualifiedSuperclassName(ScriptObject* self, Atom p_p0,
                                                                     MethodEnv* /*env*/) {
    return DescribeTypeClass::getQualifiedSuperclassName(self, p_p0);
}

}  // namespace abcblock::Api::code
