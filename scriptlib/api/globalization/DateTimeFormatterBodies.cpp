// The compiled members of DateTimeFormatter: the constructor hands its arguments to the
// native half; format and formatUTC select local or universal time.

#include "ApiCallsPackage.vantor.globalization.h"
#include "ApiCode.h"
#include "api/globalization/DateTimeFormatterObject.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

// Construction runs the base step and then the native constructor, while both formatting methods
// share one native implementation and differ only in the flag they pass it. Nothing is cached or
// checked at this level: the date object and the style strings go through as received, null
// included.
Atom vantor_globalization_DateTimeFormatter_iinit(DateTimeFormatterObject* self,
                                                  ::Quenvar::String* p_requestedLocaleIDName,
                                                  ::Quenvar::String* p_dateStyle,
                                                  ::Quenvar::String* p_timeStyle, MethodEnv* env) {
    vantor_globalization_DateTimeFormatter::constructBase(self, env);
    // Three String pointers in a row give no type protection, so the order must stay locale name,
    // date style, time style.
    vantor_globalization_DateTimeFormatter::instance::call_private_ctor(self, p_requestedLocaleIDName,
                                                                        p_dateStyle, p_timeStyle);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_globalization_DateTimeFormatter_instance_format(DateTimeFormatterObject* self,
                                                                          ScriptObject* p_dateTime,
                                                                          MethodEnv*) {
    // False selects local time; the native half returns the finished string.
    return vantor_globalization_DateTimeFormatter::instance::call_private_formatImplementation(
        self, p_dateTime, false);
}

::Quenvar::String* vantor_globalization_DateTimeFormatter_instance_formatUTC(DateTimeFormatterObject* self,
                                                                             ScriptObject* p_dateTime,
                                                                             MethodEnv*) {
    // The same call with true, so one date object passed to both methods can give texts that
    // differ by the zone offset.
    return vantor_globalization_DateTimeFormatter::instance::call_private_formatImplementation(
        self, p_dateTime, true);
}

}  // namespace abcblock::Api::code
