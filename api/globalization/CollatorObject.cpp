/*
 * Binds a script Collator to a collation record that it owns. The constructor turns the locale
 * name into a record and then applies the mode; comparisons and option changes go through that
 * record and leave their outcome in the last status.
 */
#include "api/globalization/CollatorObject.h"

#include "api/globalization/GlobalizationNatives.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf16StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using namespace coreplayer::globalization;

CollatorObject::~CollatorObject() {
    destroyCollator(m_collator);
}

void CollatorObject::ctor(String* requestedLocaleIDName, String* initialMode) {
    Toplevel* top = toplevel();
    if (!requestedLocaleIDName) top->throwNullArgumentError("requestedLocaleIDName");
    if (!initialMode) top->throwNullArgumentError("initialMode");
    LocaleRecord* requested = scriptStringToLocaleRecord(requestedLocaleIDName, &m_lastOperationStatus);
    // A second constructor call replaces the record, so the earlier one is freed first.
    destroyCollator(m_collator);
    m_collator = requested ? createCollator(requested, &m_lastOperationStatus) : nullptr;
    // Freed ahead of the failure check, since the throw below would skip it.
    freeLocaleRecord(requested);
    if (!m_collator) throwConstructorFailed(top);
    // The last branch leaves `mode` unset and relies on its throw not returning.
    uint32_t mode;
    if (isConstantString(core(), initialMode, "sorting"))
        mode = kSortingMode;
    else if (isConstantString(core(), initialMode, "matching"))
        mode = kMatchingMode;
    else
        top->throwArgumentError(1508, core()->newStringUTF8FromCString("initialMode"));
    // `setCollatorMode` begins by resetting its status. Given the member directly, it would wipe
    // out what creating the collator reported.
    GlobalizationStatus modeStatus = noError;
    setCollatorMode(m_collator, mode, &modeStatus);
    raiseStatus(&m_lastOperationStatus, modeStatus);
}

int32_t CollatorObject::compare(String* string1, String* string2) {
    if (!string1) toplevel()->throwNullArgumentError("string1");
    if (!string2) toplevel()->throwNullArgumentError("string2");
    // The holders keep both texts readable until the comparison returns.
    Utf16StringHolder first(string1), second(string2);
    const int32_t order = collatorCompare(m_collator, first.data, uint32_t(first.length), second.data,
                                          uint32_t(second.length), &m_lastOperationStatus);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool CollatorObject::equals(String* string1, String* string2) {
    if (!string1) toplevel()->throwNullArgumentError("string1");
    if (!string2) toplevel()->throwNullArgumentError("string2");
    Utf16StringHolder first(string1), second(string2);
    return collatorEquals(m_collator, first.data, uint32_t(first.length), second.data,
                          uint32_t(second.length), &m_lastOperationStatus);
}

// Uses a local status, so reading an option leaves `lastOperationStatus` as the previous operation
// set it.
bool CollatorObject::option(uint32_t bit) {
    GlobalizationStatus status = noError;
    return getCollatorOption(m_collator, bit, &status);
}

// This one does record its status: switching `ignoreSymbols` leaves an unsupported error there,
// although the option is stored.
void CollatorObject::setOption(uint32_t bit, bool on) {
    setCollatorOption(m_collator, bit, on, &m_lastOperationStatus);
}

String* CollatorObject::get_lastOperationStatus() {
    return statusToString(core(), m_lastOperationStatus);
}

// Null until the constructor has made a collator, as for the actual name below.
String* CollatorObject::get_requestedLocaleIDName() {
    return m_collator ? pairLocaleName(core(), &m_collator->locales, 2) : nullptr;
}

String* CollatorObject::get_actualLocaleIDName() {
    return m_collator ? pairLocaleName(core(), &m_collator->locales, 0) : nullptr;
}

}  // namespace Quenvar
