/*
 * Turns script arguments into style codes, text units and date fields, hands them to the date
 * format record, and turns the answers back into script strings and vectors. Bad arguments throw,
 * while failures of the service only show in m_lastOperationStatus; the constructor is the
 * exception and throws when it ends without a record. Without a record the service calls report
 * illegalArgumentError. Text results pass through readText, which retries with a larger buffer.
 */
#include "api/globalization/DateTimeFormatterObject.h"

#include <vector>

#include "api/globalization/GlobalizationNatives.h"
#include "vm/builtins/date/DateObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf16StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using namespace coreplayer::globalization;

namespace {

// Indexed by DateStyleCode, so the order must match the enum: "short" at index 2 is
// kShortDateStyle.
constexpr const char* kStyleNames[] = {"custom", "long", "short", "none", "medium"};

// Reads a text through a buffer of `first` units and, when it does not fit, through one
// of the size asked for.
template <class Read>
String* readText(AvmCore* core, uint32_t first, GlobalizationStatus* status, Read&& read) {
    std::vector<char16_t> buffer(first);
    uint32_t size = read(buffer.data(), first, status);
    if (*status == bufferOverflowError) {
        // A capacity of 0 asks for the size, terminating unit included, so a 200-unit pattern that
        // overflows the first 128 units needs 201. The second read then replaces the status of the
        // overflow.
        const uint32_t needed = read(nullptr, 0, status);
        if (isFailure(status) || needed == 0) return core->emptyString;
        buffer.resize(needed);
        size = read(buffer.data(), needed, status);
    }
    return bufferString(core, buffer.data(), size);
}

}  // namespace

DateTimeFormatterObject::~DateTimeFormatterObject() {
    destroyDateFormat(m_formatter);
}

// "custom" is a valid name and gives 0, which createDateFormat and setDateStyles then refuse with
// a status.
uint32_t DateTimeFormatterObject::styleCode(String* name) {
    for (uint32_t code = 0; code < 5; ++code)
        if (isConstantString(core(), name, kStyleNames[code])) return code;
    // The throw does not return, so no value follows it.
    toplevel()->throwArgumentError(2008, core()->newStringUTF8FromCString("DateTimeFormatterStyle"));
}

void DateTimeFormatterObject::ctor(String* requestedLocaleIDName, String* dateStyle, String* timeStyle) {
    Toplevel* top = toplevel();
    if (!requestedLocaleIDName) top->throwNullArgumentError("requestedLocaleIDName");
    if (!dateStyle) top->throwNullArgumentError("dateStyle");
    if (!timeStyle) top->throwNullArgumentError("timeStyle");
    // Both names are converted before the old record is destroyed, so an unknown style throws with
    // the object unchanged.
    const uint32_t dateCode = styleCode(dateStyle), timeCode = styleCode(timeStyle);
    LocaleRecord* requested = scriptStringToLocaleRecord(requestedLocaleIDName, &m_lastOperationStatus);
    destroyDateFormat(m_formatter);
    // Without a requested locale record createDateFormat is skipped, and the status from the
    // conversion stays as the reason.
    m_formatter =
        requested ? createDateFormat(dateCode, timeCode, requested, &m_lastOperationStatus) : nullptr;
    freeLocaleRecord(requested);
    if (!m_formatter) throwConstructorFailed(top);
}

void DateTimeFormatterObject::setDateTimeStyles(String* dateStyle, String* timeStyle) {
    if (!dateStyle) toplevel()->throwNullArgumentError("dateStyle");
    if (!timeStyle) toplevel()->throwNullArgumentError("timeStyle");
    const uint32_t dateCode = styleCode(dateStyle), timeCode = styleCode(timeStyle);
    // A refused style such as "custom" does not throw here; it leaves illegalArgumentError and the
    // former styles.
    setDateStyles(m_formatter, dateCode, timeCode, &m_lastOperationStatus);
}

String* DateTimeFormatterObject::styleName(uint32_t selector) {
    const int32_t code = getDateFormatValue(m_formatter, selector, &m_lastOperationStatus);
    // A failed read gives -1, which becomes the empty string; a custom pattern reads as "custom".
    return code >= 0 && code < 5 ? core()->internStringLatin1(kStyleNames[code]) : core()->emptyString;
}

void DateTimeFormatterObject::setDateTimePattern(String* pattern) {
    if (!pattern) toplevel()->throwNullArgumentError("pattern");
    Utf16StringHolder units(pattern);
    setDatePattern(m_formatter, units.data, uint32_t(units.length), &m_lastOperationStatus);
}

String* DateTimeFormatterObject::getDateTimePattern() {
    return readText(core(), 128, &m_lastOperationStatus,
                    [&](char16_t* buffer, uint32_t capacity, GlobalizationStatus* status) {
                        return getDatePattern(m_formatter, buffer, capacity, status);
                    });
}

String* DateTimeFormatterObject::formatImplementation(ScriptObject* dateObject, bool utc) {
    // The cast gives null both for a null argument and for an object that is not a date, so both
    // throw the same error.
    auto* dateTime = dynamic_cast<DateObject*>(dateObject);
    if (!dateTime) toplevel()->throwNullArgumentError("dateTime");
    // Fields toward zero; an invalid date (NaN fields) reads as 0.
    auto field = [](double value) { return value == value ? uint32_t(int64_t(value)) : 0u; };
    DateFields fields;
    fields.utc = utc;
    // Years the service cannot take end in an empty string with illegalArgumentError: an invalid
    // date gives 0, and -5 wraps to 4294967291, above the upper limit.
    fields.year = field(utc ? dateTime->getUTCFullYear() : dateTime->getFullYear());
    // Script months count from 0 and the record's from 1. Adding 1 before the conversion keeps NaN
    // as NaN, so it still becomes 0.
    fields.month = field((utc ? dateTime->getUTCMonth() : dateTime->getMonth()) + 1);
    fields.day = field(utc ? dateTime->getUTCDate() : dateTime->getDate());
    fields.hour = field(utc ? dateTime->getUTCHours() : dateTime->getHours());
    fields.minute = field(utc ? dateTime->getUTCMinutes() : dateTime->getMinutes());
    fields.second = field(utc ? dateTime->getUTCSeconds() : dateTime->getSeconds());
    return readText(core(), 128, &m_lastOperationStatus,
                    [&](char16_t* buffer, uint32_t capacity, GlobalizationStatus* status) {
                        return formatDateFields(m_formatter, &fields, buffer, capacity, status);
                    });
}

ScriptObject* DateTimeFormatterObject::names(String* nameStyle, String* context, bool months) {
    Toplevel* top = toplevel();
    if (!nameStyle) top->throwNullArgumentError("nameStyle");
    if (!context) top->throwNullArgumentError("context");
    AvmCore* vm = core();
    const bool standalone = isConstantString(vm, context, "standalone");
    const bool full = isConstantString(vm, nameStyle, "full");
    const bool longAbbreviation = isConstantString(vm, nameStyle, "longAbbreviation");
    const bool shortAbbreviation = isConstantString(vm, nameStyle, "shortAbbreviation");
    if ((!standalone && !isConstantString(vm, context, "format")) ||
        (!full && !longAbbreviation && !shortAbbreviation))
        top->throwArgumentError(2008, vm->newStringUTF8FromCString("invalid style or context"));
    // Context matters only for full month names. Both abbreviations give the same short month
    // names, while weekdays have a separate list for each.
    const uint32_t kind = months
                              ? (full ? (standalone ? kStandaloneMonthNames : kMonthNames) : kShortMonthNames)
                              : (full               ? kWeekdayNames
                                 : longAbbreviation ? kShortWeekdayNames
                                                    : kVeryShortWeekdayNames);
    ScriptObject* result = VectorClass::of(top)->newVector(top->builtinClass(Toplevel::kStringClass));
    // A failure gives -1, so the loop does not run and the script gets an empty vector.
    const int32_t count = countDateNames(m_formatter, kind, &m_lastOperationStatus);
    for (int32_t index = 0; index < count; ++index) {
        String* name =
            readText(vm, 64, &m_lastOperationStatus,
                     [&](char16_t* buffer, uint32_t capacity, GlobalizationStatus* status) {
                         return getDateName(m_formatter, kind, uint32_t(index), buffer, capacity, status);
                     });
        // Stopping here preserves the error, because the next read would clear the status. Names
        // already stored stay in the vector.
        if (isFailure(&m_lastOperationStatus)) break;
        result->setUintProperty(uint32_t(index), name->toAtom());
    }
    return result;
}

// Gives 0 for Sunday up to 6 for Saturday, or -1 with the reason in the status.
int32_t DateTimeFormatterObject::getFirstWeekday() {
    return getDateFormatValue(m_formatter, 0, &m_lastOperationStatus);
}

String* DateTimeFormatterObject::get_lastOperationStatus() {
    return statusToString(core(), m_lastOperationStatus);
}

// Null without a record. The lookup uses a status of its own, so asking for the name does not
// disturb m_lastOperationStatus.
String* DateTimeFormatterObject::get_requestedLocaleIDName() {
    return m_formatter ? pairLocaleName(core(), &m_formatter->locales, 2) : nullptr;
}

String* DateTimeFormatterObject::get_actualLocaleIDName() {
    return m_formatter ? pairLocaleName(core(), &m_formatter->locales, 0) : nullptr;
}

}  // namespace Quenvar
