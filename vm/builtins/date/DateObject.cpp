/*
 * Holds one time value per Date and routes reading, setting and formatting through DateValue.
 * Objects are made only by create, which sizes the allocation from the vtable's traits;
 * createPrototype builds on it and then overwrites the time. The setters convert their arguments
 * first and touch the stored time last, or at the first NaN.
 */
#include "vm/builtins/date/DateObject.h"

#include <cmath>
#include <optional>

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/Sampler.h"
#include "vm/core/String.h"
#include "vm/runtime/CallStackNode.h"

namespace Quenvar {

DateObject* DateObject::create(VTable* vtable, ScriptObject* delegate, double time) {
    // Room for what the traits lay out beyond the C++ object. The subtraction is unsigned, so the
    // total size must be at least sizeof(DateObject).
    const size_t extra = vtable->traits()->totalSize() - sizeof(DateObject);
    return new (Zunder::GC::gcOf(vtable), extra) DateObject(vtable, delegate, time);
}

// While a sampler is attached the work runs in a call-stack entry named "Date", so
// that the sampler can attribute it.
DateObject* DateObject::createPrototype(VTable* vtable, ScriptObject* delegate) {
    AvmCore* core = vtable->core();
    std::optional<CallStackNode> entry;
    if (core->sampler) entry.emplace(core, core->internConstantStringLatin1("Date"));
    DateObject* prototype = create(vtable, delegate, DateValue().time());
    prototype->m_value.setTime(NAN);
    return prototype;
}

DateObject::DateObject(VTable* vtable, ScriptObject* delegate, double time)
    : ScriptObject(vtable, delegate), m_value(time) {}

DateObject::~DateObject() {
    m_value = DateValue(0.0);
}

bool DateObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    return false;
}

void DateObject::printDebug(PrintWriter& writer) {
    char16_t units[DateValue::kFormatCapacity];
    int32_t length = 0;
    m_value.format(units, DateValue::kToString, length);
    writer.writeChar('<');
    for (int32_t i = 0; i < length; ++i) writer.writeChar(char(units[i]));
    writer.writeCString(">@").writeHex(toAtom());
}

String* DateObject::formatText(int32_t format) {
    char16_t units[DateValue::kFormatCapacity];
    int32_t length = 0;
    m_value.format(units, format, length);
    return core()->newStringUTF16(units, length);
}

double DateObject::_setTime(double value) {
    m_value.setTime(value);
    // Read back, not echoed: setTime clips, so the result can differ from `value`.
    return m_value.time();
}

double DateObject::setFields(int32_t field, const Atom* argv, uint32_t argc) {
    // A NaN argument returns early below, so a NaN left here means a field that was not given.
    double fields[7] = {NAN, NAN, NAN, NAN, NAN, NAN, NAN};
    // Field -4 (UTC hours) gives index 3, so its arguments fill `fields[3]` to `fields[6]` and
    // further ones are ignored.
    const int32_t first = std::abs(field) - 1;
    AvmCore* core = this->core();
    for (uint32_t i = 0; i < argc && first + int32_t(i) <= 6; ++i) {
        const double number = core->toNumber(argv[i]);
        if (std::isnan(number)) {
            m_value.setTime(NAN);
            return NAN;
        }
        fields[first + i] = number;
    }
    const bool utc = field < 0;
    // Fields 1 to 3 change the date part, 4 to 7 the time part. A fourth argument to a full-year
    // setter lands in `fields[3]` and is not used, though a NaN there has already made the date
    // invalid.
    if (std::abs(field) <= 3)
        m_value.setDateFields(utc, fields[0], fields[1], fields[2]);
    else
        m_value.setTimeFields(utc, fields[3], fields[4], fields[5], fields[6]);
    return m_value.time();
}

}  // namespace Quenvar
