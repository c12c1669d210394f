// The core's operations on atoms: boxing, the script conversions, the equality and
// relational operators, typeof, the type tests and the counted stores into slots.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/memory/GC.h"
#include "base/memory/RCObject.h"
#include "vm/conversion/MathUtils.h"
#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/String.h"

namespace Quenvar {

namespace {

// The conversion the hardware does with saturation: toward zero, clamped to the 32-bit
// range; NaN gives the low saturation value, as out-of-range values do.
int32_t truncateToInt32(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) return int32_t(value);
    return value > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

// The same into the unsigned range; NaN and negative values give 0.
uint32_t truncateToUint32(double value) {
    if (value > -1.0 && value < 4294967296.0) return uint32_t(value);
    return value > 0 ? std::numeric_limits<uint32_t>::max() : 0;
}

bool isMinusZero(double value) {
    return value == 0 && std::signbit(value);
}

String* numberText(AvmCore* core, const NumberChars& chars) {
    return String::createLatin1(core, chars.data(), chars.length(), String::k8Bit, false);
}

// The numeric value of an integer or double atom.
double numberOf(Atom atom) {
    return isIntegerAtom(atom) ? double(atomInteger(atom)) : atomDouble(atom);
}

}  // namespace

// ----- boxing and conversions

// An int32 value becomes an integer atom; any other double, -0 included, is boxed.
Atom AvmCore::doubleToAtom(double value) {
    const int32_t integer = truncateToInt32(value);
    // Only a value that survives the round trip is an integer; -0 must keep its sign.
    if (double(integer) == value && !isMinusZero(value)) return intToAtom(integer);
    auto* box = static_cast<double*>(gc->alloc(sizeof(double), 0));
    *box = value;
    return reinterpret_cast<Atom>(box) | kAtomTagDouble;
}

Atom AvmCore::booleanAtom(Atom atom) {
    return boolToAtom(toBoolean(atom));
}

// The value as a number atom: a number stays as it is, true and false are 1 and 0, null
// is 0, undefined NaN; an object's primitive value and a namespace's URI are converted
// in turn.
Atom AvmCore::numberAtom(Atom atom) {
    for (;;) {
        switch (atomKind(atom)) {
            case kAtomTagInteger:
            case kAtomTagDouble:
                return atom;
            case kAtomTagBoolean:
                return intToAtom(atomBoolean(atom) ? 1 : 0);
            case kAtomTagUndefined:
                return nanAtom;
            default:
                break;
        }
        if (isNullAtom(atom)) return kIntegerZeroAtom;
        switch (atomKind(atom)) {
            case kAtomTagObject:
                atom = objectModel->defaultValue(atomObject(atom));
                continue;
            case kAtomTagNamespace:
                atom = stringToAtom(objectModel->namespaceUri(atomNamespace(atom)));
                continue;
            case kAtomTagString:
                return doubleToAtom(atomString(atom)->toNumber());
            default:
                return nanAtom;
        }
    }
}

// False for null, undefined, the empty string, 0 and NaN; an object or namespace is
// true.
bool AvmCore::toBoolean(Atom atom) {
    if (isNullOrUndefinedAtom(atom)) return false;
    switch (atomKind(atom)) {
        case kAtomTagString:
            return atomString(atom)->length() > 0;
        case kAtomTagBoolean:
        case kAtomTagInteger:
            return atom > 7;
        case kAtomTagDouble: {
            const double value = atomDouble(atom);
            return value == value && value != 0;
        }
        default:
            // Objects and namespaces.
            return true;
    }
}

// The script number conversion: null is 0, undefined NaN, a string parsed as a number
// literal; an object's primitive value and a namespace's URI are converted in turn.
double AvmCore::toNumber(Atom atom) {
    for (;;) {
        switch (atomKind(atom)) {
            case kAtomTagDouble:
                return atomDouble(atom);
            case kAtomTagInteger:
                return double(atomInteger(atom));
            default:
                break;
        }
        if (isNullAtom(atom)) return 0;
        switch (atomKind(atom)) {
            case kAtomTagObject:
                atom = objectModel->defaultValue(atomObject(atom));
                continue;
            case kAtomTagString:
                return atomString(atom)->toNumber();
            case kAtomTagNamespace:
                atom = stringToAtom(objectModel->namespaceUri(atomNamespace(atom)));
                continue;
            case kAtomTagBoolean:
                return atom == kTrueAtom ? 1 : 0;
            default:
                return std::numeric_limits<double>::quiet_NaN();
        }
    }
}

int32_t AvmCore::toInt32(Atom atom) {
    if (isIntegerAtom(atom) || isBooleanAtom(atom)) return int32_t(uint32_t(uint64_t(atomInteger(atom))));
    return doubleToInt32Fast(toNumber(atom));
}

// The script ToInt32: truncation toward zero, modulo 2^32, into the signed range; NaN
// and the infinities give 0.
int32_t AvmCore::doubleToInt32(double value) {
    if (value != value || std::isinf(value) || value == 0) return 0;
    double magnitude = std::floor(std::fabs(value));
    if (magnitude > 4294967295.0) magnitude = std::fmod(magnitude, 4294967296.0);
    if (magnitude < 2147483648.0) return int32_t(value < 0 ? -magnitude : magnitude);
    const uint32_t above = uint32_t(magnitude - 2147483648.0);
    return int32_t(value > 0 ? (above ^ 0x80000000u) : (0x80000000u - above));
}

// The hardware's saturating truncation where it is exact; only a saturated result takes
// the full conversion.
int32_t AvmCore::doubleToInt32Fast(double value) {
    const int32_t integer = truncateToInt32(value);
    if (integer == std::numeric_limits<int32_t>::max() || integer == std::numeric_limits<int32_t>::min())
        return doubleToInt32(value);
    return integer;
}

Atom AvmCore::toPrimitive(Atom atom) {
    return isObjectAtom(atom) ? objectModel->defaultValue(atomObject(atom)) : atom;
}

// The script string conversion; null gives "null", a namespace its URI.
String* AvmCore::convertToString(Atom atom) {
    if (isNullAtom(atom)) return nullString;
    switch (atomKind(atom)) {
        case kAtomTagObject:
            return objectModel->objectToString(atomObject(atom));
        case kAtomTagString:
            return atomString(atom);
        case kAtomTagNamespace: {
            String* uri = objectModel->namespaceUri(atomNamespace(atom));
            return uri ? uri : emptyString;
        }
        case kAtomTagUndefined:
            return undefinedString;
        case kAtomTagBoolean:
            return booleanStrings[atomBoolean(atom) ? 1 : 0];
        case kAtomTagInteger: {
            NumberChars chars;
            MathUtils::integerToRadixString(atomInteger(atom), 10, false, chars);
            return numberText(this, chars);
        }
        default:
            return doubleToString(atomDouble(atom));
    }
}

String* AvmCore::coerceToString(Atom atom) {
    return isNullOrUndefinedAtom(atom) ? nullptr : convertToString(atom);
}

// The number's text with the shortest digits that read back as the same double.
String* AvmCore::doubleToString(double value) {
    NumberChars chars;
    MathUtils::formatDouble(value, MathUtils::DTOSTR_NORMAL, 15, false, chars);
    return numberText(this, chars);
}

// ----- operators

bool AvmCore::sameXmlStringForms(Atom lhs, Atom rhs) {
    return convertToString(lhs)->equals(convertToString(rhs));
}

// The == operator. An XML list of one item compares as that item; two lists compare item
// by item. Two XML values compare as text when one is a text-like node and the other
// has simple content, else as trees; two QNames by URI and local name. Between kinds, numbers and strings
// compare as numbers, Booleans become 0 or 1, and an object against a string or number becomes its primitive
// value.
Atom AvmCore::equals(Atom lhs, Atom rhs) {
    for (;;) {
        if (isNullAtom(lhs)) lhs = 0;
        if (isNullAtom(rhs)) rhs = 0;

        const bool leftIsList = isBuiltinType(lhs, kBuiltinTypeXMLList);
        if (leftIsList || isBuiltinType(rhs, kBuiltinTypeXMLList)) {
            Atom& list = leftIsList ? lhs : rhs;
            const Atom other = leftIsList ? rhs : lhs;
            ScriptObject* listObject = atomObject(list);
            const uint32_t length = objectModel->xmlListLength(listObject);
            if (other == kUndefinedAtom && length == 0) return kTrueAtom;
            if (isBuiltinType(other, kBuiltinTypeXMLList)) {
                ScriptObject* otherObject = atomObject(other);
                if (objectModel->xmlListLength(otherObject) != length) return kFalseAtom;
                for (uint32_t i = 0; i < length; ++i) {
                    const Atom mine = objectModel->xmlListItem(listObject, i);
                    const Atom theirs = objectModel->xmlListItem(otherObject, i);
                    if (mine != theirs && equals(mine, theirs) == kFalseAtom) return kFalseAtom;
                }
                return kTrueAtom;
            }
            if (length != 1) return kFalseAtom;
            list = objectModel->xmlListItem(listObject, 0);
            continue;
        }

        const uint32_t leftKind = atomKind(lhs);
        const uint32_t rightKind = atomKind(rhs);
        if (leftKind == rightKind) {
            switch (leftKind) {
                case kAtomTagObject: {
                    if (lhs == rhs) return kTrueAtom;
                    ScriptObject* left = atomObject(lhs);
                    ScriptObject* right = atomObject(rhs);
                    if (isBuiltinType(lhs, kBuiltinTypeXML) && isBuiltinType(rhs, kBuiltinTypeXML)) {
                        const bool compareText = ((objectModel->xmlNodeKindFlags(left) & 0x0E) &&
                                                  objectModel->xmlHasSimpleContent(right)) ||
                                                 ((objectModel->xmlNodeKindFlags(right) & 0x0E) &&
                                                  objectModel->xmlHasSimpleContent(left));
                        if (compareText) return boolToAtom(sameXmlStringForms(lhs, rhs));
                        return boolToAtom(objectModel->xmlTreesEqual(left, right));
                    }
                    if (isBuiltinType(lhs, kBuiltinTypeQName) && isBuiltinType(rhs, kBuiltinTypeQName))
                        return boolToAtom(objectModel->qnameUri(left) == objectModel->qnameUri(right) &&
                                          objectModel->qnameLocalName(left) ==
                                              objectModel->qnameLocalName(right));
                    return kFalseAtom;
                }
                case kAtomTagString:
                    return boolToAtom(lhs == rhs || atomString(lhs)->equals(atomString(rhs)));
                case kAtomTagNamespace:
                    return boolToAtom(objectModel->namespaceEquals(atomNamespace(lhs), atomNamespace(rhs)));
                case kAtomTagDouble:
                    return boolToAtom(atomDouble(lhs) == atomDouble(rhs));
                default:
                    // Null, undefined, booleans and integers are equal exactly when the words are.
                    return boolToAtom(lhs == rhs);
            }
        }

        if (isNullOrUndefinedAtom(lhs) && isNullOrUndefinedAtom(rhs)) return kTrueAtom;
        if (isNumberAtom(lhs) && isNumberAtom(rhs)) return boolToAtom(numberOf(lhs) == numberOf(rhs));
        if (isNumberAtom(lhs) && isStringAtom(rhs)) return boolToAtom(numberOf(lhs) == toNumber(rhs));
        if (isStringAtom(lhs) && isNumberAtom(rhs)) return boolToAtom(toNumber(lhs) == numberOf(rhs));
        if ((isBuiltinType(lhs, kBuiltinTypeXML) && objectModel->xmlHasSimpleContent(atomObject(lhs))) ||
            (isBuiltinType(rhs, kBuiltinTypeXML) && objectModel->xmlHasSimpleContent(atomObject(rhs))))
            return boolToAtom(sameXmlStringForms(lhs, rhs));
        if (isBooleanAtom(lhs)) {
            lhs = intToAtom(atomBoolean(lhs) ? 1 : 0);
            continue;
        }
        if (isBooleanAtom(rhs)) {
            rhs = intToAtom(atomBoolean(rhs) ? 1 : 0);
            continue;
        }
        if ((isStringAtom(lhs) || isNumberAtom(lhs)) && isObjectAtom(rhs)) {
            rhs = objectModel->defaultValue(atomObject(rhs));
            continue;
        }
        if (isObjectAtom(lhs) && (isStringAtom(rhs) || isNumberAtom(rhs))) {
            lhs = objectModel->defaultValue(atomObject(lhs));
            continue;
        }
        return kFalseAtom;
    }
}

// The === operator: no conversions, except that integer and double atoms compare as
// numbers and two XML objects are equal when they wrap one node.
Atom AvmCore::strictEquals(Atom lhs, Atom rhs) {
    if (isNullAtom(lhs)) return boolToAtom(isNullAtom(rhs));
    if (isNullAtom(rhs)) return kFalseAtom;
    const uint32_t leftKind = atomKind(lhs);
    if (leftKind == atomKind(rhs)) {
        switch (leftKind) {
            case kAtomTagObject: {
                if (lhs == rhs) return kTrueAtom;
                return boolToAtom(
                    isBuiltinType(lhs, kBuiltinTypeXML) && isBuiltinType(rhs, kBuiltinTypeXML) &&
                    objectModel->xmlNode(atomObject(lhs)) == objectModel->xmlNode(atomObject(rhs)));
            }
            case kAtomTagString:
                return boolToAtom(lhs == rhs || atomString(lhs)->equals(atomString(rhs)));
            case kAtomTagDouble:
                return boolToAtom(atomDouble(lhs) == atomDouble(rhs));
            default:
                return boolToAtom(lhs == rhs);
        }
    }
    if (isNumberAtom(lhs) && isNumberAtom(rhs)) return boolToAtom(numberOf(lhs) == numberOf(rhs));
    return kFalseAtom;
}

// Whether lhs < rhs: two strings by their units, anything else as numbers, undefined
// when either is NaN.
Atom AvmCore::compare(Atom lhs, Atom rhs) {
    if (isIntegerAtom(lhs) && isIntegerAtom(rhs)) return boolToAtom(int64_t(lhs) < int64_t(rhs));
    lhs = toPrimitive(lhs);
    rhs = toPrimitive(rhs);
    if (isStringAtom(lhs) && isStringAtom(rhs))
        return boolToAtom(atomString(lhs)->compare(atomString(rhs), 0, 0) > 0);
    const double left = toNumber(lhs);
    const double right = toNumber(rhs);
    if (left != left || right != right) return kUndefinedAtom;
    return boolToAtom(left < right);
}

// The typeof operator's answer; null is "object", XML values "xml".
String* AvmCore::typeOf(Atom atom) {
    if (isNullAtom(atom)) return objectString;
    switch (atomKind(atom)) {
        case kAtomTagString:
            return stringString;
        case kAtomTagUndefined:
            return undefinedString;
        case kAtomTagBoolean:
            return booleanString;
        case kAtomTagInteger:
        case kAtomTagDouble:
            return numberString;
        case kAtomTagObject: {
            const uint32_t code = objectModel->builtinTypeOf(atomObject(atom));
            if (code == kBuiltinTypeXML || code == kBuiltinTypeXMLList) return xmlString;
            // Before the builtin types exist nothing is a function; a null type would
            // accept everything.
            Traits* function = objectModel->functionType();
            if (function && istype(atom, function)) return functionString;
            return objectString;
        }
        default:
            return objectString;
    }
}

// ----- type tests

// The is operator: no type accepts everything, a builtin type answers from the
// atom's tag where it can, a double or integer is an int or uint when its value fits,
// and an object asks its type's subtype question.
bool AvmCore::istype(Atom atom, Traits* type) {
    if (!type) return true;
    const uint32_t code = objectModel->builtinTypeOfTraits(type);
    if (code < 32 && (atomTypeBits[atomTag(atom)] >> code) & 1) return true;
    if (isNullAtom(atom)) return false;
    switch (atomKind(atom)) {
        case kAtomTagDouble: {
            const double value = atomDouble(atom);
            if (code == kBuiltinTypeInt) return double(truncateToInt32(value)) == value;
            if (code == kBuiltinTypeUint) return double(truncateToUint32(value)) == value;
            return false;
        }
        case kAtomTagInteger: {
            const int64_t value = atomInteger(atom);
            if (code == kBuiltinTypeInt) return value >= INT32_MIN && value <= INT32_MAX;
            if (code == kBuiltinTypeUint) return value >= 0 && value <= int64_t(UINT32_MAX);
            return false;
        }
        case kAtomTagObject:
            return objectModel->isSubtype(atomObject(atom), type);
        default:
            return false;
    }
}

bool AvmCore::isBuiltinType(Atom atom, uint32_t code) {
    return isObjectAtom(atom) && objectModel->builtinTypeOf(atomObject(atom)) == code;
}

bool AvmCore::isBuiltinTypeMask(Atom atom, uint32_t mask) {
    return isObjectAtom(atom) && (mask >> (objectModel->builtinTypeOf(atomObject(atom)) % 32)) & 1;
}

bool AvmCore::isDictionary(Atom atom) {
    return isObjectAtom(atom) && objectModel->isDictionary(atomObject(atom));
}

ScriptObject* AvmCore::asXML(Atom atom) {
    return isBuiltinType(atom, kBuiltinTypeXML) ? atomObject(atom) : nullptr;
}

ScriptObject* AvmCore::asXMLList(Atom atom) {
    return isBuiltinType(atom, kBuiltinTypeXMLList) ? atomObject(atom) : nullptr;
}

ScriptObject* AvmCore::asQName(Atom atom) {
    return isBuiltinType(atom, kBuiltinTypeQName) ? atomObject(atom) : nullptr;
}

void* AvmCore::xmlNodeOf(Atom atom) {
    return isBuiltinType(atom, kBuiltinTypeXML) ? objectModel->xmlNode(atomObject(atom)) : nullptr;
}

// ----- integer arithmetic

// Increments and decrements: an integer atom stays an integer while the sum fits.
Atom AvmCore::addIntToAtom(Atom atom, int32_t delta) {
    if (isIntegerAtom(atom)) {
        const int64_t sum = atomInteger(atom) + delta;
        return fitsIntegerAtom(sum) ? integerToAtom(sum) : doubleToAtom(double(sum));
    }
    // Callers pass numbers; anything else is converted rather than read as a box.
    return doubleToAtom(toNumber(atom) + delta);
}

Atom AvmCore::addIntToAtomAsInt32(Atom atom, int32_t delta) {
    const uint32_t value = uint32_t(toInt32(atom));
    return intToAtom(int32_t(value + uint32_t(delta)));
}

// ----- counted stores

// Stores into a slot that holds nothing yet: a counted referent is retained first, and a
// pointer atom goes through the collector's write barrier.
void AvmCore::atomWriteBarrierInit(Zunder::GC* gc, const void* container, Atom* slot, Atom value) {
    if (isCountedAtom(value)) atomCountedObject(value)->incrementRef();
    if (isPointerAtom(value))
        Zunder::GC::writeBarrier(gc, container, slot, reinterpret_cast<const void*>(value));
    else
        *slot = value;
}

// The old referent is released only after the new one is stored, so a value stored
// over itself is never freed in between.
void AvmCore::atomWriteBarrier(Zunder::GC* gc, const void* container, Atom* slot, Atom value) {
    const Atom old = *slot;
    atomWriteBarrierInit(gc, container, slot, value);
    if (isCountedAtom(old)) Zunder::releaseCountedReference(atomCountedObject(old));
}

void AvmCore::atomWriteBarrierClear(Atom* slot) {
    const Atom old = *slot;
    *slot = 0;
    if (isCountedAtom(old)) Zunder::releaseCountedReference(atomCountedObject(old));
}

namespace {

void releaseRegion(Atom* slots, uint32_t count, Atom vacant) {
    const uint32_t ahead = std::min(count, Zunder::kReleasePrefetchDistance);
    for (uint32_t i = 0; i < ahead; ++i)
        if (isCountedAtom(slots[i])) Zunder::prefetchCountedReferent(atomCountedObject(slots[i]));
    for (uint32_t i = 0; i < count; ++i) {
        if (i + ahead < count && isCountedAtom(slots[i + ahead]))
            Zunder::prefetchCountedReferent(atomCountedObject(slots[i + ahead]));
        const Atom old = slots[i];
        slots[i] = vacant;
        if (isCountedAtom(old)) Zunder::releaseCountedReference(atomCountedObject(old));
    }
}

}  // namespace

void AvmCore::releaseAtomRegion(Atom* slots, uint32_t count) {
    releaseRegion(slots, count, 0);
}

void AvmCore::releaseAtomRegionToNull(Atom* slots, uint32_t count) {
    releaseRegion(slots, count, kNullObjectAtom);
}

}  // namespace Quenvar
