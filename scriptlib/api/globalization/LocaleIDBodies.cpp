// The compiled constructor of LocaleID: it hands the name to the native half.

#include "ApiCallsPackage.vantor.globalization.h"
#include "ApiCode.h"
#include "api/globalization/LocaleIDObject.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

Atom vantor_globalization_LocaleID_iinit(LocaleIDObject* self, ::Quenvar::String* p_name, MethodEnv* env) {
    vantor_globalization_LocaleID::constructBase(self, env);
    vantor_globalization_LocaleID::instance::call_private_ctor(self, p_name);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
