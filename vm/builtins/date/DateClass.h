#pragma once
// The class object of Date. Constructed with no argument a Date holds the current
// time; with one, a string is parsed and anything else is converted to a number (both
// clipped); with more, the arguments are local-time fields from the year on and the
// composed value is stored unclipped. Called as a function it answers the current time
// as text. Its prototype is a Date whose time is NaN.

#include "BuiltinSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class DateClass : public ClassClosure {
public:
    static constexpr int kClassId = 33;

    explicit DateClass(VTable* classVTable);

    Atom call(int argc, Atom* argv) override;
    Atom construct(int argc, Atom* argv) override;

    // ----- natives
    // Not clipped.
    double parse(Atom text);
    // The fields in UTC, years below 100 in the 1900s; not clipped.
    double UTC(Atom year, Atom month, Atom date, Atom hours, Atom minutes, Atom seconds, Atom ms);

private:
    static ScriptObject* createDateObjectProc(ScriptObject* classObject);

public:
    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::Date::statics::Slots m_slots;
};

}  // namespace Quenvar
