/*
 * Converts between script strings and the locale records and unit buffers of the services, and
 * turns failures into script errors. Locale records copied here are freed here, while those made
 * from script strings pass to the caller.
 */
#include "api/globalization/GlobalizationNatives.h"

#include <string>

#include "api/globalization/LocaleMatch.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace coreplayer::globalization {

using Quenvar::AvmCore;
using Quenvar::String;
using Quenvar::Toplevel;

String* statusToString(AvmCore* core, GlobalizationStatus status) {
    return core->internStringLatin1(statusName(status));
}

// size includes the terminating unit: 6 gives a string of 5 units, and both 0 and 1 give the empty
// string.
String* bufferString(AvmCore* core, const char16_t* units, uint32_t size) {
    return size > 1 ? core->newStringUTF16(units, int32_t(size - 1)) : core->emptyString;
}

String* localeNameString(AvmCore* core, const LocaleRecord* record) {
    if (!record) return nullptr;
    char name[256];
    readLocaleComponent(record, LocaleComponent::name, name);
    return core->newStringUTF8FromCString(name);
}

// A failed copy yields null; its status is local and goes no further.
String* pairLocaleName(AvmCore* core, const LocalePair* pair, uint32_t selector) {
    GlobalizationStatus status = noError;
    LocaleRecord* copy = getPairLocale(pair, selector, &status);
    String* name = localeNameString(core, copy);
    freeLocaleRecord(copy);
    return name;
}

LocaleRecord* scriptStringToLocaleRecord(String* string, GlobalizationStatus* status) {
    if (!string) return createLocaleRecord(nullptr, status);
    const std::string text = Quenvar::utf8Copy(string);
    return createLocaleRecord(text.c_str(), status);
}

void throwPlatformFailure(Toplevel* toplevel, const char* text) {
    toplevel->throwIllegalOperationError(1067, toplevel->core()->newStringUTF8FromCString(text));
}

void throwConstructorFailed(Toplevel* toplevel) {
    toplevel->throwNullArgumentError("Constructor Failed");
}

Quenvar::ScriptObject* availableLocaleIDNames(Toplevel* toplevel, const char* keyword, const char* text) {
    GlobalizationStatus status = noError;
    LocaleEnumerator* enumerator = openLocaleEnumerator(keyword, &status);
    // The throw leaves the function, and there is no enumerator to close yet.
    if (!enumerator) throwPlatformFailure(toplevel, text);
    Quenvar::ScriptObject* names =
        Quenvar::VectorClass::of(toplevel)->newVector(toplevel->builtinClass(Toplevel::kStringClass));
    uint32_t count = 0;
    // Failures are noted and thrown only after the loop, since throwing inside it would skip
    // closing the enumerator.
    GlobalizationStatus failure = noError;
    while (nextLocale(enumerator, &status)) {
        LocaleRecord* copy = copyCurrentLocale(enumerator, &status);
        if (!copy) {
            // A missing copy with a status of noError still has to count as a failure, so it
            // becomes platformAPIFailed.
            failure = status == noError ? platformAPIFailed : status;
            break;
        }
        char name[32];
        const uint32_t size = getLocaleName(copy, name, sizeof name, &status);
        freeLocaleRecord(copy);
        if (size == 0 || isFailure(&status)) {
            failure = status == noError ? platformAPIFailed : status;
            break;
        }
        names->setUintProperty(count++, toplevel->core()->newStringUTF8FromCString(name)->toAtom());
    }
    closeLocaleEnumerator(enumerator);
    // These two throw without the text; other failures carry it.
    if (failure == bufferOverflowError || failure == memoryAllocationError)
        toplevel->throwIllegalOperationError(1000);
    if (failure != noError) throwPlatformFailure(toplevel, text);
    return names;
}

// Compares pointers, which works only because both strings are interned. A string with the same
// characters that is not interned does not match.
bool isConstantString(AvmCore* core, String* string, const char* text) {
    return string && string->isInterned() && string == core->internStringLatin1(text);
}

}  // namespace coreplayer::globalization
