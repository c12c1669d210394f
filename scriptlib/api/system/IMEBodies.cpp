// IME's statics on a platform whose input methods scripts do not drive: nothing is
// supported or enabled, there is no conversion mode, and the requests do nothing.

#include "ApiCallsPackage.vantor.system.h"
#include "api/system/IMEClass.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

bool vantor_system_IME_statics_get_isSupported(IMEClass* /*self*/, MethodEnv* /*env*/) {
    return false;
}

bool vantor_system_IME_statics_get_enabled(IMEClass* /*self*/, MethodEnv* /*env*/) {
    return false;
}

Atom vantor_system_IME_statics_set_enabled(IMEClass* /*self*/, bool /*enabled*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

String* vantor_system_IME_statics_get_conversionMode(IMEClass* /*self*/, MethodEnv* /*env*/) {
    return nullptr;
}

Atom vantor_system_IME_statics_set_conversionMode(IMEClass* /*self*/, String* /*mode*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_system_IME_statics_setCompositionString(IMEClass* /*self*/, String* /*composition*/,
                                                    MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_system_IME_statics_doConversion(IMEClass* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_system_IME_statics_compositionSelectionChanged(IMEClass* /*self*/, int32_t /*start*/,
                                                           int32_t /*end*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom vantor_system_IME_statics_compositionAbandoned(IMEClass* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
