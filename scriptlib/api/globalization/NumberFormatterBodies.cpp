// The compiled members of NumberFormatter and CurrencyFormatter: constructors that hand
// the name to the native half, and CurrencyFormatter's format, which selects the
// currency text through its native implementation.

#include "ApiCallsPackage.vantor.globalization.h"
#include "ApiCode.h"
#include "api/globalization/CurrencyFormatterObject.h"
#include "api/globalization/NumberFormatterObject.h"
#include "api/globalization/ParseResultObjects.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

// Four constructors follow one pattern, base construction and then the private native constructor,
// and a single formatting method forwards to native code. The wrappers keep no state of their own
// and do no parsing, rounding or range checks, so numbers, indexes and strings arrive in the
// native half as the script call supplied them. The env argument serves only the base step.
Atom vantor_globalization_NumberFormatter_iinit(NumberFormatterObject* self,
                                                ::Quenvar::String* p_requestedLocaleIDName, MethodEnv* env) {
    vantor_globalization_NumberFormatter::constructBase(self, env);
    vantor_globalization_NumberFormatter::instance::call_private_ctor(self, p_requestedLocaleIDName);
    return kUndefinedAtom;
}

Atom vantor_globalization_CurrencyFormatter_iinit(CurrencyFormatterObject* self,
                                                  ::Quenvar::String* p_requestedLocaleIDName,
                                                  MethodEnv* env) {
    // Base construction comes first so that the native constructor below works on an object whose
    // base part has already been through its own constructor.
    vantor_globalization_CurrencyFormatter::constructBase(self, env);
    vantor_globalization_CurrencyFormatter::instance::call_private_ctor(self, p_requestedLocaleIDName);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_globalization_CurrencyFormatter_instance_format(CurrencyFormatterObject* self,
                                                                          double p_value,
                                                                          bool p_withCurrencySymbol,
                                                                          MethodEnv*) {
    // The flag goes through unchanged, and p_value is a plain double, so NaN or an infinity also
    // reaches the native code.
    return vantor_globalization_CurrencyFormatter::instance::call_private_formatImplementation(
        self, p_value, p_withCurrencySymbol);
}

}  // namespace abcblock::Api::code

namespace abcblock::Api::code {

Atom vantor_globalization_NumberParseResult_iinit(::Quenvar::NumberParseResultObject* self, double p_value,
                                                  int32_t p_startIndex, int32_t p_endIndex,
                                                  ::Quenvar::MethodEnv* env) {
    vantor_globalization_NumberParseResult::constructBase(self, env);
    // Start comes before end, and both are int32_t, so a swap would compile unnoticed. With 12.5,
    // 0 and 4 the native constructor receives just those values; start is not compared with end
    // here.
    vantor_globalization_NumberParseResult::instance::call_private_ctor(self, p_value, p_startIndex,
                                                                        p_endIndex);
    return ::Quenvar::kUndefinedAtom;
}

Atom vantor_globalization_CurrencyParseResult_iinit(::Quenvar::CurrencyParseResultObject* self,
                                                    double p_value, ::Quenvar::String* p_symbol,
                                                    ::Quenvar::MethodEnv* env) {
    vantor_globalization_CurrencyParseResult::constructBase(self, env);
    // The symbol is handed on as a pointer, without a copy or a null test in this function.
    vantor_globalization_CurrencyParseResult::instance::call_private_ctor(self, p_value, p_symbol);
    return ::Quenvar::kUndefinedAtom;
}

}  // namespace abcblock::Api::code
