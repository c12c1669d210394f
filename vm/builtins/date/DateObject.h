#pragma once
// The native object of a Date instance: one time value and the natives of the script
// class's instances.

#include <cstdint>

#include "vm/date/DateValue.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class DateObject : public ScriptObject {
public:
    // The time is stored as given, not clipped (for dates read back from storage).
    static DateObject* create(VTable* vtable, ScriptObject* delegate, double time);
    // The prototype: a Date whose time is NaN.
    static DateObject* createPrototype(VTable* vtable, ScriptObject* delegate);

    ~DateObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // "<", the toString text, ">@" and the atom in hexadecimal.
    void printDebug(PrintWriter& writer) override;

    DateValue& value() { return m_value; }
    // The text of one of the seven formats.
    String* formatText(int32_t format);

    // `field` 1-7 selects full year to milliseconds in local time, -1 to -7 the same in
    // UTC. Arguments fill the fields from the chosen one on; a NaN among them makes the
    // date invalid at once. The stored time is returned.
    double setFields(int32_t field, const Atom* argv, uint32_t argc);

    // ----- natives
    double valueOf() const { return m_value.time(); }
    double _get(int32_t index) const { return m_value.getField(index); }
    double _setTime(double value);
    String* _toString(int32_t index) { return formatText(index); }
    double getUTCFullYear() const { return _get(DateValue::kUTCFullYear); }
    double getUTCMonth() const { return _get(DateValue::kUTCMonth); }
    double getUTCDate() const { return _get(DateValue::kUTCDate); }
    double getUTCDay() const { return _get(DateValue::kUTCDay); }
    double getUTCHours() const { return _get(DateValue::kUTCHours); }
    double getUTCMinutes() const { return _get(DateValue::kUTCMinutes); }
    double getUTCSeconds() const { return _get(DateValue::kUTCSeconds); }
    double getUTCMilliseconds() const { return _get(DateValue::kUTCMilliseconds); }
    double getFullYear() const { return _get(DateValue::kFullYear); }
    double getMonth() const { return _get(DateValue::kMonth); }
    double getDate() const { return _get(DateValue::kDate); }
    double getDay() const { return _get(DateValue::kDay); }
    double getHours() const { return _get(DateValue::kHours); }
    double getMinutes() const { return _get(DateValue::kMinutes); }
    double getSeconds() const { return _get(DateValue::kSeconds); }
    double getMilliseconds() const { return _get(DateValue::kMilliseconds); }
    double getTimezoneOffset() const { return _get(DateValue::kTimezoneOffset); }
    double getTime() const { return _get(DateValue::kTime); }
    double _setFullYear(const Atom* argv, uint32_t argc) { return setFields(1, argv, argc); }
    double _setMonth(const Atom* argv, uint32_t argc) { return setFields(2, argv, argc); }
    double _setDate(const Atom* argv, uint32_t argc) { return setFields(3, argv, argc); }
    double _setHours(const Atom* argv, uint32_t argc) { return setFields(4, argv, argc); }
    double _setMinutes(const Atom* argv, uint32_t argc) { return setFields(5, argv, argc); }
    double _setSeconds(const Atom* argv, uint32_t argc) { return setFields(6, argv, argc); }
    double _setMilliseconds(const Atom* argv, uint32_t argc) { return setFields(7, argv, argc); }
    double _setUTCFullYear(const Atom* argv, uint32_t argc) { return setFields(-1, argv, argc); }
    double _setUTCMonth(const Atom* argv, uint32_t argc) { return setFields(-2, argv, argc); }
    double _setUTCDate(const Atom* argv, uint32_t argc) { return setFields(-3, argv, argc); }
    double _setUTCHours(const Atom* argv, uint32_t argc) { return setFields(-4, argv, argc); }
    double _setUTCMinutes(const Atom* argv, uint32_t argc) { return setFields(-5, argv, argc); }
    double _setUTCSeconds(const Atom* argv, uint32_t argc) { return setFields(-6, argv, argc); }
    double _setUTCMilliseconds(const Atom* argv, uint32_t argc) { return setFields(-7, argv, argc); }

private:
    DateObject(VTable* vtable, ScriptObject* delegate, double time);

    DateValue m_value;
};

}  // namespace Quenvar
