#include <cstdint>

#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/String.h"

namespace Quenvar {

namespace {

bool isBuiltinObject(AvmCore* core, Atom atom, uint32_t code) {
    return isObjectAtom(atom) && core->objectModel->builtinTypeOf(atomObject(atom)) == code;
}

bool isXmlValue(AvmCore* core, Atom atom) {
    return isBuiltinObject(core, atom, kBuiltinTypeXML) || isBuiltinObject(core, atom, kBuiltinTypeXMLList);
}

Atom concatenation(AvmCore* core, Atom a, Atom b) {
    return stringToAtom(core->concatStrings(core->convertToString(a), core->convertToString(b)));
}

// What is left once numbers and strings are handled.
Atom addOthers(AvmCore* core, Atom a, Atom b) {
    if (isBuiltinObject(core, a, kBuiltinTypeDate) || isBuiltinObject(core, b, kBuiltinTypeDate))
        return concatenation(core, a, b);
    if (isXmlValue(core, a) && isXmlValue(core, b)) return core->objectModel->xmlListOf(a, b);
    const Atom left = core->toPrimitive(a);
    const Atom right = core->toPrimitive(b);
    if (isStringAtom(left) || isStringAtom(right)) return concatenation(core, left, right);
    return core->doubleToAtom(core->toNumber(left) + core->toNumber(right));
}

}  // namespace

// The add operator: two numbers add as doubles, two strings concatenate without
// conversion, a string on one side concatenates the other's string form, and the rest
// goes through addOthers.
Atom AvmCore::add(Atom a, Atom b) {
    // Two integers whose sum fits 32 bits: the integer atom the double sum would box to.
    if (isIntegerAtom(a) && isIntegerAtom(b)) {
        const int64_t sum = atomInteger(a) + atomInteger(b);
        if (sum >= INT32_MIN && sum <= INT32_MAX) return intToAtom(int32_t(sum));
    }
    if (isNumberAtom(a) && isNumberAtom(b)) {
        const double left = isIntegerAtom(a) ? double(atomInteger(a)) : atomDouble(a);
        const double right = isIntegerAtom(b) ? double(atomInteger(b)) : atomDouble(b);
        return doubleToAtom(left + right);
    }
    if (isStringAtom(a) && isStringAtom(b)) return stringToAtom(concatStrings(atomString(a), atomString(b)));
    if (isStringAtom(a) || isStringAtom(b)) return concatenation(this, a, b);
    return addOthers(this, a, b);
}

}  // namespace Quenvar
