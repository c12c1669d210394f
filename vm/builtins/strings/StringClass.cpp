/*
 * Implements the script String natives over the runtime's String. Positions arrive as script
 * doubles and are brought into the string's range before any cast to int32_t, each operation
 * having its own rule for NaN, negative and reversed positions. The pattern operations first put
 * the core's nullString in place of a null subject. Match and search turn any pattern into a
 * RegExp, while replace and split hand over to a RegExp only when given one and otherwise search
 * for plain text.
 */
#include "vm/builtins/strings/StringClass.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/regexp/RegExpClass.h"
#include "vm/builtins/regexp/RegExpObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The instance natives are static and have no class object at hand, so the core is reached through
// the collector that owns the string.
AvmCore* coreOfString(const String* s) {
    return AvmCore::coreOf(Zunder::GC::gcOf(s));
}

// A start position for a forward search: -1 at or below -1, the length at or beyond
// it, 0 for NaN, else truncated.
int32_t forwardStart(double i, int32_t length) {
    // NaN has to go first: it fails both comparisons below and would reach the cast, which is
    // undefined for it. A start of -0.5 passes them and truncates to 0.
    if (std::isnan(i)) return 0;
    if (i <= -1) return -1;
    if (i >= length) return length;
    return int32_t(i);
}

// A position of slice: negative counts from the end (at least 0), beyond the end is the
// end, NaN is 0.
int32_t slicePosition(double position, int32_t length) {
    if (std::isnan(position)) return 0;
    position = std::trunc(position);
    // The sum is clamped while still a double, so huge or infinite positions never reach the cast.
    // With length 5, -3 gives 2 and -9 gives 0.
    if (position < 0) return int32_t(std::max(double(length) + position, 0.0));
    return int32_t(std::min(position, double(length)));
}

// A position of substring: negative and NaN are 0, beyond the end is the end.
int32_t substringPosition(double position, int32_t length) {
    if (std::isnan(position) || position < 0) return 0;
    return int32_t(std::min(std::trunc(position), double(length)));
}

String* substringOf(String* self, int32_t start, int32_t end) {
    // Reversed bounds are exchanged, not treated as empty: 4 and 1 select the units from 1 up to
    // 4.
    if (start > end) std::swap(start, end);
    return self->substring(start, end);
}

// substr's start and end: a negative start counts from the end; the default count runs
// to the end; an end below 0 counts from the end (at least 0), beyond it is the end.
String* substrOf(String* self, double start, double count, bool countIsDefault) {
    const double length = self->length();
    if (std::isnan(start)) start = 0;
    start = std::trunc(start);
    start = start < 0 ? std::max(length + start, 0.0) : std::min(start, length);
    double end = length;
    if (!countIsDefault) {
        // With length 10, start -3 and count 2 become 7 and 9. A NaN count leaves the end at the
        // start, which gives the empty string.
        end = std::isnan(count) ? start : start + std::trunc(count);
        // Only an end below 0 wraps, not every negative count. With length 10, start 2 and count
        // -5 give -3, then 7, so five units are taken; start 4 and count -2 give 2, which lies
        // before the start.
        if (end < 0)
            end = std::max(length + end, 0.0);
        else if (end > length)
            end = length;
    }
    const int32_t from = int32_t(start);
    // Raising the end to at least the start keeps the length from going negative.
    return self->substr(from, int32_t(std::max(end, start)) - from);
}

}  // namespace

StringClass::StringClass(VTable* classVTable) : ClassClosure(classVTable) {
    toplevel()->setBuiltinClass(kClassId, this);
    createVanillaPrototype();
}

// A plain call converts exactly as construct does; both return a primitive string, not a wrapper
// object.
Atom StringClass::call(int argc, Atom* argv) {
    return construct(argc, argv);
}

Atom StringClass::construct(int argc, Atom* argv) {
    AvmCore* core = this->core();
    // argv[0] is the receiver and is not counted in argc, so the first argument is argv[1]. An
    // argument that is passed is converted even when it is undefined; only a missing one gives the
    // empty string.
    return stringToAtom(argc >= 1 ? core->convertToString(argv[1]) : core->emptyString);
}

// ----- instance natives

int32_t StringClass::get_length(String* self) {
    return self->length();
}

int32_t StringClass::_indexOf(String* self, String* s, int32_t i) {
    return self->indexOf(s, i);
}

int32_t StringClass::indexOf(String* self, String* s, double i) {
    return self->indexOf(s, forwardStart(i, self->length()));
}

int32_t StringClass::_lastIndexOf(String* self, String* s, int32_t i) {
    return self->lastIndexOf(s, i);
}

int32_t StringClass::lastIndexOf(String* self, String* s, double i) {
    const int32_t length = self->length();
    int32_t start;
    // Unlike the forward search, NaN means the end here, so the whole string is searched
    // backwards.
    if (std::isnan(i) || i >= length)
        start = length;
    else if (i <= -1)
        start = -1;
    else
        start = int32_t(i);
    return self->lastIndexOf(s, start);
}

String* StringClass::charAt(String* self, double i) {
    AvmCore* core = coreOfString(self);
    const int32_t index = forwardStart(i, self->length());
    // forwardStart returns -1 or the length for positions outside the string, and both end here;
    // NaN reads the first unit.
    if (index < 0 || index >= self->length()) return core->emptyString;
    const char16_t unit = self->charAt(index);
    // Low units use the core's ready-made one-character strings, which avoids an allocation per
    // call.
    if (unit < AvmCore::kCharStringCount) return core->charStrings[unit];
    return core->newStringUTF16(&unit, 1);
}

double StringClass::charCodeAt(String* self, double i) {
    if (std::isnan(i)) i = 0;
    const int32_t length = self->length();
    // The bound is -1 and not 0 because the cast truncates towards zero: -0.5 reads unit 0.
    if (!(i > -1 && i < length)) return kNaN;
    return double(self->charAt(int32_t(i)));
}

// The sign is that of this string minus the other: the first differing unit, else the
// length.
int32_t StringClass::localeCompare(String* self, Atom other) {
    AvmCore* core = coreOfString(self);
    if (isNullOrUndefinedAtom(other)) {
        CompatibilityFlags* flags = core->currentCompatibilityFlags();
        // Without the switch, null and undefined are not turned into text: an empty string gives 1
        // and any other string 0.
        if (!flags || !flags->has(kCompareNullAsText)) return self->isEmpty() ? 1 : 0;
    }
    // The call is made on the other string with this one as the argument; exchanging them would
    // flip the sign.
    return core->convertToString(other)->compare(self, 0, self->length());
}

String* StringClass::_slice(String* self, int32_t start, int32_t end) {
    return self->slice(start, end);
}

String* StringClass::slice(String* self, double start, double end) {
    const int32_t length = self->length();
    const int32_t from = slicePosition(start, length);
    const int32_t to = slicePosition(end, length);
    // A reversed range becomes empty here, where substring would exchange the bounds: slice(4, 2)
    // takes nothing.
    return self->substring(from, std::max(from, to));
}

String* StringClass::_substring(String* self, int32_t start, int32_t end) {
    const int32_t length = self->length();
    return substringOf(self, std::clamp(start, 0, length), std::clamp(end, 0, length));
}

String* StringClass::substring(String* self, double start, double end) {
    const int32_t length = self->length();
    return substringOf(self, substringPosition(start, length), substringPosition(end, length));
}

// The int form computes in doubles, which hold every sum of two 32-bit values.
String* StringClass::_substr(String* self, int32_t start, int32_t count) {
    return substrOf(self, start, count, count == kToTheEnd);
}

String* StringClass::substr(String* self, double start, double count) {
    // The default is recognised by its value alone, so a script passing that same number also gets
    // the rest of the string.
    return substrOf(self, start, count, count == kToTheEnd);
}

String* StringClass::toLowerCase(String* self) {
    return self->toLowerCase();
}

String* StringClass::toUpperCase(String* self) {
    return self->toUpperCase();
}

// ----- static natives

String* StringClass::fromCharCode(const Atom* codes, uint32_t count) {
    AvmCore* core = this->core();
    String* result = core->emptyString;
    for (uint32_t i = 0; i < count; ++i) {
        // Only the low 16 bits count: 65601 is 0x10041 and gives 0x41, "A". Code points above
        // 0xFFFF are therefore not split into surrogate pairs.
        const auto unit = char16_t(uint32_t(core->toInt32(codes[i])) & 0xFFFF);
        if (unit < 0x100) {
            const uint8_t narrow = uint8_t(unit);
            result = String::appendChars(result, nullptr, &narrow, 1, 0);
        } else {
            result = String::appendChars(result, nullptr, &unit, 1, 1);
        }
    }
    return result;
}

String* StringClass::nonNull(String* s) {
    return s ? s : core()->nullString;
}

RegExpObject* StringClass::asRegExp(Atom value) {
    auto* regexpClass = static_cast<RegExpClass*>(toplevel()->builtinClass(Toplevel::kRegExpClass));
    // Null means either that the value is no RegExp or that no RegExp class is registered; replace
    // and split then go on with plain text.
    return regexpClass ? regexpClass->asRegExp(value) : nullptr;
}

RegExpObject* StringClass::regExpFor(Atom pattern) {
    // An existing RegExp is used itself, not copied, so its flags apply and a global match moves
    // the script's own `lastIndex`.
    if (RegExpObject* regexp = asRegExp(pattern)) return regexp;
    AvmCore* core = this->core();
    ScriptObject* regexpClass = toplevel()->builtinClass(Toplevel::kRegExpClass);
    return static_cast<RegExpObject*>(
        core->newRegExp(regexpClass->asClassClosure(), core->convertToString(pattern), core->emptyString));
}

ArrayObject* StringClass::_match(String* s, Atom pattern) {
    const Atom result = regExpFor(pattern)->match(nonNull(s));
    return result == kNullObjectAtom ? nullptr : static_cast<ArrayObject*>(atomObject(result));
}

int32_t StringClass::_search(String* s, Atom pattern) {
    return regExpFor(pattern)->search(nonNull(s));
}

String* StringClass::_replace(String* s, Atom pattern, Atom replacement) {
    s = nonNull(s);
    // Only function objects are called; any other object is converted to text like a primitive.
    ScriptObject* function = isObjectAtom(replacement) && isFunctionObject(atomObject(replacement))
                                 ? atomObject(replacement)
                                 : nullptr;
    if (RegExpObject* regexp = asRegExp(pattern)) {
        return function ? regexp->replaceFunction(s, function)
                        : regexp->replaceString(s, core()->convertToString(replacement));
    }
    AvmCore* core = this->core();
    String* text = core->convertToString(pattern);
    // Plain text replaces the first occurrence only. The search comes before the replacement is
    // touched, so without a hit the function is not called and nothing is converted.
    const int32_t at = s->indexOf(text, 0);
    if (at < 0) return s;
    String* inserted;
    if (function) {
        // Slot 0 is the undefined receiver, hence four slots but a count of 3: the matched text,
        // its index and the subject.
        Atom argv[4] = {kUndefinedAtom, stringToAtom(text), intToAtom(at), stringToAtom(s)};
        inserted = core->convertToString(function->call(3, argv));
    } else {
        // The text is inserted as it is; "$" sequences expand only on the RegExp path.
        inserted = core->convertToString(replacement);
    }
    String* before = s->substring(0, at);
    // Replacing "an" in "banana" by "X" finds 1, keeps "b", resumes at 3 with "ana" and gives
    // "bXana".
    String* after = s->substring(at + text->length(), s->length());
    return String::concatStrings(String::concatStrings(before, inserted), after);
}

ArrayObject* StringClass::_split(String* s, Atom delimiter, uint32_t limit) {
    s = nonNull(s);
    ArrayObject* pieces = ArrayClass::of(toplevel())->newArray();
    if (limit == 0) return pieces;
    auto append = [&](String* piece) {
        const Atom value = stringToAtom(piece);
        pieces->push(&value, 1);
    };
    // An empty subject gives one empty piece whatever the delimiter, which is not even converted.
    if (s->isEmpty()) {
        append(s);
        return pieces;
    }
    if (RegExpObject* regexp = asRegExp(delimiter)) return regexp->split(s, limit);
    String* text = core()->convertToString(delimiter);
    const int32_t length = s->length();
    // Handled apart because the loop below advances by the delimiter's length and could stand
    // still with an empty one.
    if (text->isEmpty()) {
        for (int32_t i = 0; i < length && uint32_t(i) < limit; ++i) append(s->substring(i, i + 1));
        return pieces;
    }
    // The count is compared as a signed number, so a limit of 2^31 or more other than
    // "none" takes no piece.
    const auto underLimit = [&](uint32_t count) {
        return limit == kNoLimit || int32_t(count) < int32_t(limit);
    };
    int32_t position = 0;
    uint32_t count = 0;
    while (underLimit(count)) {
        int32_t hit = s->indexOf(text, position);
        // With no further hit the rest becomes the last piece, and adding the non-empty
        // delimiter's length takes the position past the end, which stops the loop.
        if (hit < 0) hit = length;
        append(s->substring(position, hit));
        ++count;
        position = hit + text->length();
        // A position equal to the length goes round once more, so a trailing delimiter yields an
        // empty last piece: "a,b," split at "," gives "a", "b" and "".
        if (position > length) break;
    }
    return pieces;
}

}  // namespace Quenvar
