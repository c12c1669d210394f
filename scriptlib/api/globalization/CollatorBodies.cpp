// The compiled constructors of Collator and StringTools: each hands its arguments to
// the native half.

#include "ApiCallsPackage.vantor.globalization.h"
#include "ApiCode.h"
#include "api/globalization/CollatorObject.h"
#include "api/globalization/StringToolsObject.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

// Both constructors here work in two ordered steps: base construction with env, then the private
// native constructor with the script's arguments. No argument is tested on the way, so a null
// string reaches the native call as null. The new state lives in self, and the returned atom is
// just undefined.
Atom vantor_globalization_Collator_iinit(CollatorObject* self, ::Quenvar::String* p_requestedLocaleIDName,
                                         ::Quenvar::String* p_initialMode, MethodEnv* env) {
    vantor_globalization_Collator::constructBase(self, env);
    // Both arguments are String pointers, so swapping locale name and mode would still compile.
    vantor_globalization_Collator::instance::call_private_ctor(self, p_requestedLocaleIDName, p_initialMode);
    return kUndefinedAtom;
}

Atom vantor_globalization_StringTools_iinit(StringToolsObject* self,
                                            ::Quenvar::String* p_requestedLocaleIDName, MethodEnv* env) {
    vantor_globalization_StringTools::constructBase(self, env);
    vantor_globalization_StringTools::instance::call_private_ctor(self, p_requestedLocaleIDName);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
