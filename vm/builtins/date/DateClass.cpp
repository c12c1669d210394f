/*
 * Turns script arguments into a DateValue and wraps its time in a new Date, leaving calendar
 * arithmetic to DateValue and text parsing to DateMath. The one-argument constructor and parse
 * share a helper that flattens a String into UTF-16 units. Both ways of making an instance hand
 * DateObject::create the class's instance vtable and prototype, so the prototype is set up in the
 * class's own constructor.
 */
#include "vm/builtins/date/DateClass.h"

#include <cmath>
#include <memory>

#include "vm/abc/VTable.h"
#include "vm/builtins/date/DateObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/date/DateMath.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Text of up to 128 units is copied to the stack; from 129 units on it goes to a heap buffer freed
// on return.
double parseText(String* text) {
    const int32_t length = text->length();
    constexpr int32_t kInline = 128;
    char16_t inlineUnits[kInline] = {};
    std::unique_ptr<char16_t[]> heapUnits;
    char16_t* units = inlineUnits;
    if (length > kInline) {
        heapUnits = std::make_unique<char16_t[]>(size_t(length));
        units = heapUnits.get();
    }
    for (int32_t i = 0; i < length; ++i) units[i] = text->charAt(i);
    return DateMath::parseDateString(units, length);
}

}  // namespace

DateClass::DateClass(VTable* classVTable) : ClassClosure(classVTable, &createDateObjectProc) {
    if (VTable* instances = ivtable())
        setPrototypePtr(DateObject::createPrototype(instances, toplevel()->objectPrototype()));
}

ScriptObject* DateClass::createDateObjectProc(ScriptObject* classObject) {
    auto* self = static_cast<ClassClosure*>(classObject);
    return DateObject::create(self->ivtable(), self->prototypePtr(), DateValue().time());
}

Atom DateClass::call(int /*argc*/, Atom* /*argv*/) {
    char16_t units[DateValue::kFormatCapacity];
    int32_t length = 0;
    DateValue().format(units, DateValue::kToString, length);
    return core()->newStringUTF16(units, length)->toAtom();
}

// `argv[0]` is not an argument: the arguments are `argv[1]` to `argv[argc]`.
Atom DateClass::construct(int argc, Atom* argv) {
    if (!ivtable()) toplevel()->throwTypeError(ErrorId::CorruptAbc);
    AvmCore* core = this->core();
    DateValue value;
    if (argc == 1) {
        const Atom given = argv[1];
        value.setTime(isStringAtom(given) ? parseText(atomString(given)) : core->toNumber(given));
    } else if (argc >= 2) {
        // Omitted fields keep these defaults, the day being 1: (2020, 5) composes 2020, 5, 1, 0,
        // 0, 0, 0. Arguments past the seventh are not even converted.
        double fields[7] = {0, 0, 1, 0, 0, 0, 0};
        for (int i = 0; i < argc && i < 7; ++i) fields[i] = core->toNumber(argv[i + 1]);
        value = DateValue(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], false);
    }
    return DateObject::create(ivtable(), prototypePtr(), value.time())->toAtom();
}

double DateClass::parse(Atom text) {
    return parseText(core()->convertToString(text));
}

double DateClass::UTC(Atom year, Atom month, Atom date, Atom hours, Atom minutes, Atom seconds, Atom ms) {
    AvmCore* core = this->core();
    // Separate statements fix the conversions from left to right; C++ leaves the order open within
    // one argument list.
    const double y = core->toNumber(year);
    const double mo = core->toNumber(month);
    const double d = core->toNumber(date);
    const double h = core->toNumber(hours);
    const double mi = core->toNumber(minutes);
    const double s = core->toNumber(seconds);
    const double m = core->toNumber(ms);
    return DateValue(y, mo, d, h, mi, s, m, true).time();
}

}  // namespace Quenvar
