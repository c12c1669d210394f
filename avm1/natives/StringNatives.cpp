// The String natives (class id 251): the constructor and conversion function and the
// text methods, all working on the string value of `this`. Lengths and indexes count
// UTF-16 code units; results are made for the running SWF version, and below SWF 6
// some edge cases follow the older rules.

#include <algorithm>
#include <string>

#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/core/SharedObjectData.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/math/NumberHelpers.h"
#include "base/text/String16Context.h"
#include "base/text/StringRep16.h"
#include "base/text/VantorString16.h"
#include "display/swf/ScriptThread.h"

namespace avm1 {

namespace {
using Zunder::StringRep16;
using Zunder::VantorString16;

// The handler's test for a missing argument uses the range from kStringIndexOf to kStringSubstr,
// leaving out kStringSplit. A new value inside that range would fall under the same test.
enum StringMethod : uint64_t {
    kStringConstructor = 0,
    kStringValue = 1,
    kStringObjectValue = 2,
    kStringUpperCase = 3,
    kStringLowerCase = 4,
    kStringCharAt = 5,
    kStringCharCodeAt = 6,
    kStringConcat = 7,
    kStringIndexOf = 8,
    kStringLastIndexOf = 9,
    kStringSlice = 10,
    kStringSubstring = 11,
    kStringSplit = 12,
    kStringSubstr = 13,
    kStringFromCharCode = 14,
};

// The argument conversions by method index, applied only to arguments that exist.
void convertStringArguments(NativeCallInfo& call) {
    // Each argument is replaced in place and in order, so the methods that run later read
    // primitive values and start no further conversion of an object.
    ScriptRuntime& player = *call.player;
    auto toText = [&](uint32_t i) {
        if (i < call.argc) player.convertObjectToStringRep(call.args[i]);
    };
    auto toNumber = [&](uint32_t i) {
        if (i < call.argc) player.convertObjectToNumber(call.args[i]);
    };
    switch (call.nativeData) {
        case kStringConstructor:
            toText(0);
            break;
        case kStringCharAt:
        case kStringCharCodeAt:
            toNumber(0);
            break;
        case kStringConcat:
            for (uint32_t i = 0; i < call.argc; ++i) toText(i);
            break;
        case kStringIndexOf:
        case kStringLastIndexOf:
        case kStringSplit:
            toText(0);
            toNumber(1);
            break;
        case kStringSlice:
        case kStringSubstring:
        case kStringSubstr:
            toNumber(0);
            toNumber(1);
            break;
        case kStringFromCharCode:
            for (uint32_t i = 0; i < call.argc; ++i) toNumber(i);
            break;
        // The methods left over take no arguments, so nothing is converted for them.
        default:
            break;
    }
}

// An explicit undefined counts as a missing argument: "abc".slice(1, undefined) runs to the end
// like "abc".slice(1).
bool givenAndDefined(const NativeCallInfo& call, uint32_t index) {
    return index < call.argc && !call.args[index].isUndefined();
}

ScriptAtom textValue(StringRep16* rep) {
    ScriptAtom value;
    value.setStringRep(rep);
    return value;
}

// The text of the units start .. end - 1, kept in the source's kind (code page or not).
StringRep16* unitsOf(ScriptRuntime& player, StringRep16* text, int64_t start, int64_t end) {
    // An empty or inverted range gives the shared empty text. Callers keep the range inside the
    // text, so narrowing the 64-bit indexes to int loses nothing.
    if (end <= start) return player.strings().emptyRep();
    return VantorString16(text).substring(player.strings(), int(start), int(end)).rep();
}

// Whether the units of S from `start` on, `count` of them at most (ending at the
// length), equal T exactly; a start at or past the length or an empty range matches
// only an empty T.
bool rangeEquals(StringRep16* text, int64_t start, int64_t count, StringRep16* search) {
    const int64_t length = text->length();
    const int64_t searchLength = search->length();
    if (start >= length || count <= 0) return searchLength == 0;
    // The end is cut at the text's length, so a search text that would run past it fails on the
    // length comparison and no unit beyond the buffer is read. With text "abc", start 2 and search
    // "cd" the range has one unit against two.
    const int64_t end = std::min(start + count, length);
    if (end - start != searchLength) return false;
    const char16_t* units = text->getBuffer();
    const char16_t* wanted = searchLength ? search->getBuffer() : nullptr;
    for (int64_t k = 0; k < searchLength; ++k) {
        if (units[start + k] != wanted[k]) return false;
    }
    return true;
}

// Called as a function it returns the plain text; called with new it stores the text in the object
// passed as this. A missing argument and a failed conversion both give empty text.
void constructString(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    StringRep16* value = call.argc ? player.atomToStringRep(call.args[0]) : player.strings().emptyRep();
    if (!value) value = player.strings().emptyRep();
    if (!call.constructing) {
        call.result = textValue(value);
        return;
    }
    ScriptObject* object = objectOf(call.thisValue);
    // Objects under change tracking are left as they are, and so is a receiver that is not an
    // object.
    if (!object || isChangeTracked(object)) return;
    if (!object->isPlainObject() && object->kind != kStringObjectKind) return;
    object->setNativeDataObject(value);
    object->kind = kStringObjectKind;
    // The length is an ordinary member written once from the text, hidden from enumeration and
    // protected from deletion.
    object->setMember(player.interned().length,
                      ScriptAtom::fromInt(player.collector(), int32_t(value->length())),
                      kMemberDontEnum | kMemberDontDelete);
}

// Returns a double because an empty text answers NaN from SWF 6 on, where older content gets 0. A
// missing index means 0; indexes into a text with content are left to the string itself.
double charCodeAt(NativeCallInfo& call, StringRep16* text) {
    const int32_t index = call.argc ? call.player->atomToInt(call.args[0]) : 0;
    if (index >= 0 && text->length() == 0)
        return call.player->getEffectiveSwfVersion() < 6 ? 0 : Zunder::getNaN();
    return text->charCodeAt(index);
}

// Needs the first argument; the handler turns away calls without one. For "banana" and "an" the
// last possible start is 6 - 2 = 4, and the search forward from 2 and the search backward from 4
// both find 3.
int32_t findText(NativeCallInfo& call, StringRep16* text, bool last) {
    ScriptRuntime& player = *call.player;
    StringRep16* search = player.atomToStringRep(call.args[0]);
    if (!search) search = player.strings().emptyRep();
    const int64_t searchLength = search->length();
    // The last position where the search text still fits. It is negative when the search text is
    // longer than the text; then neither loop runs and the result is -1.
    const int64_t room = int64_t(text->length()) - searchLength;
    int64_t start = last ? room : 0;
    if (givenAndDefined(call, 1)) start = player.atomToInt(call.args[1]);
    if (!last) {
        // A negative start is treated as 0. An empty search text matches at once, since a range of
        // no units equals it.
        for (int64_t i = std::max<int64_t>(start, 0); i <= room; ++i) {
            if (rangeEquals(text, i, searchLength, search)) return int32_t(i);
        }
        return -1;
    }
    // A start beyond the last possible position is pulled back to it, while a negative start finds
    // nothing. An empty search text without a start is found at the text's length.
    for (int64_t i = std::min(start, room); i >= 0; --i) {
        if (rangeEquals(text, i, searchLength, search)) return int32_t(i);
    }
    return -1;
}

// slice, substring and substr: the adjusted range a .. b - 1 of the text.
StringRep16* substringOf(NativeCallInfo& call, StringRep16* text) {
    ScriptRuntime& player = *call.player;
    const int64_t length = text->length();
    int64_t a = player.atomToInt(call.args[0]);
    // A missing second argument means the length of the text. For substr, where it is a count, the
    // sum is cut back to the length further down.
    int64_t b = givenAndDefined(call, 1) ? player.atomToInt(call.args[1]) : length;
    // Negative indexes count from the end, and the outcome is held within 0 to length. For a
    // length of 5, -2 becomes 3, -9 becomes 0 and 8 becomes 5.
    auto sliceRule = [length](int64_t& index) {
        index = index < 0 ? std::max<int64_t>(index + length, 0) : std::min(index, length);
    };
    // Unlike slice, substring swaps reversed indexes: "hello".substring(3, 1) gives units 1 and 2,
    // "el". A start at or past the length makes the range empty before the swap can happen.
    auto substringRule = [length, &a, &b] {
        if (a < 0) a = 0;
        if (a >= length) a = b = 0;
        if (a > b) std::swap(a, b);
    };
    switch (call.nativeData) {
        case kStringSlice:
            sliceRule(a);
            sliceRule(b);
            // A slice whose end lies before its start is empty, not reversed.
            b = std::max(b, a);
            break;
        case kStringSubstring:
            // The end is brought into 0 to length before the swap, so substring(2, -1) becomes 2
            // and 0 and yields the first two units.
            if (!(b >= 0 && b < length)) b = std::min(std::max<int64_t>(b, 0), length);
            substringRule();
            break;
        default:  // substr: b is a length
            // A negative start counts from the end: "hello".substr(-3, 2) starts at 2 and ends at
            // 4, giving "ll".
            if (a < 0) a = std::max<int64_t>(a + length, 0);
            b = a + b;
            sliceRule(a);
            sliceRule(b);
            b = std::max(b, a);
            break;
    }
    if (a >= length || a == b || length == 0 || b - a < 1) return player.strings().emptyRep();
    return unitsOf(player, text, a, b);
}

// Scans the text once, with mark at the start of the current piece. Up to SWF 5 only a delimiter
// of one unit splits; later versions accept longer ones, and an empty one cuts the text into
// single units.
void splitText(NativeCallInfo& call, StringRep16* text) {
    ScriptRuntime& player = *call.player;
    ScriptAtom resultValue = ScriptAtom::undefined();
    resultValue.setNewArray(player);
    ScriptObject* parts = objectOf(resultValue);
    if (!parts) return;
    // The array becomes the result before any piece is added, so each early return below leaves a
    // valid array behind.
    call.result = resultValue;
    auto append = [&](StringRep16* piece) { parts->appendElement(textValue(piece), 0); };
    const int64_t length = text->length();
    // The older rules need a calling movie as well as the version; a call without one is split by
    // the newer rules.
    const bool oldRules = call.movie && call.movie->movie && player.getEffectiveSwfVersion() <= 5;
    const bool delimiterGiven = givenAndDefined(call, 0);
    StringRep16* delimiter = nullptr;
    if (delimiterGiven) {
        delimiter = player.atomToStringRep(call.args[0]);
        if (!delimiter) delimiter = player.strings().emptyRep();
    }
    // From SWF 6 on an empty text gives an array with one empty text, but an empty array when the
    // delimiter is empty too.
    if (!oldRules && length == 0) {
        if (!(delimiterGiven && delimiter->length() == 0)) append(text);
        return;
    }
    if (!oldRules && !delimiterGiven) {
        append(text);
        return;
    }
    if (oldRules && delimiterGiven && delimiter->length() == 0) {
        append(text);
        return;
    }
    // Reached under the older rules without a delimiter: the newer rules have already returned the
    // whole text for that case.
    if (!delimiter) {
        ScriptAtom comma = ScriptAtom::undefined();
        comma.setCString(player.strings(), ",", player.getEffectiveSwfVersion());
        delimiter = comma.getStringRep();
    }
    const int64_t width = delimiter->length();
    const bool hasLimit = givenAndDefined(call, 1);
    const int64_t limit = hasLimit ? player.atomToInt(call.args[1]) : 0;
    const char16_t* units = length ? text->getBuffer() : nullptr;
    const char16_t first = width ? delimiter->getBuffer()[0] : 0;
    int64_t mark = 0;
    // The index runs up to and including the length, and that last step appends the tail. For "a,"
    // it appends "a" at index 1 and then an empty text at index 2.
    for (int64_t i = 0; i <= length;) {
        // Checked before a piece is added, so a limit of 0 or below leaves the array empty.
        if (hasLimit && limit <= parts->getLength()) return;
        if (!oldRules && width == 0) {
            if (i < length) append(unitsOf(player, text, i, i + 1));
            ++i;
        } else if (!oldRules) {
            if (i < length && !rangeEquals(text, i, width, delimiter)) {
                ++i;
                continue;
            }
            append(unitsOf(player, text, mark, i));
            mark = i + width;
            i += width;
        } else {
            // A delimiter of several units matches nowhere here, so the whole text comes back as
            // one piece.
            if (i < length && !(width == 1 && units[i] == first)) {
                ++i;
                continue;
            }
            append(unitsOf(player, text, mark, i));
            mark = i + 1;
            ++i;
        }
    }
}

// Below SWF 6 the codes become code-page bytes (a code above 255 as its high byte and
// then its low byte); from SWF 6 on UTF-16 units. A code of 0 ends the text.
void fromCharCode(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    const int version = player.getEffectiveSwfVersion();
    std::u16string units;
    for (uint32_t i = 0; i < call.argc; ++i) {
        // Keeps the low 16 bits: 65601 becomes 65, "A", and 65536 becomes 0, which ends the text.
        const char16_t code = char16_t(uint32_t(player.atomToInt(call.args[i])) & 0xFFFF);
        if (code == 0) break;
        units += code;
    }
    if (version >= 6) {
        call.result = textValue(
            VantorString16::fromUtf16N(player.strings(), units.c_str(), int(units.size()), version).rep());
        return;
    }
    std::string bytes;
    for (char16_t code : units) {
        // The code 0x8140 is written as the two bytes 0x81 and 0x40, while 0x41 is written as one.
        if (code > 0xFF) bytes += char(code >> 8);
        bytes += char(code & 0xFF);
    }
    call.result = ScriptAtom::undefined();
    call.result.setCString(player.strings(), bytes.c_str(), version);
}
}  // namespace

// Arguments are converted before the text of this is read. The constructor leaves early because it
// works on its argument and stores into this.
void stringNativeHandler(NativeCallInfo& call) {
    ScriptRuntime& player = *call.player;
    convertStringArguments(call);
    if (call.nativeData == kStringConstructor) {
        constructString(call);
        return;
    }
    // These methods need a first argument and leave the result untouched without one. Split is
    // exempt because a missing delimiter has a meaning of its own there.
    if (call.nativeData >= kStringIndexOf && call.nativeData <= kStringSubstr &&
        call.nativeData != kStringSplit && call.argc == 0)
        return;
    StringRep16* text = player.atomToStringRep(call.thisValue);
    if (!text) text = player.strings().emptyRep();
    switch (call.nativeData) {
        case kStringValue:
            call.result = textValue(text);
            break;
        case kStringObjectValue: {
            // A primitive or a String object gives its text; for an object of another kind the
            // result is left alone.
            const ScriptObject* object = objectOf(call.thisValue);
            if (!object || object->kind == kStringObjectKind) call.result = textValue(text);
            break;
        }
        case kStringUpperCase:
            call.result = textValue(text->length() ? VantorString16(text).toUpperCase().rep() : text);
            break;
        case kStringLowerCase:
            call.result = textValue(text->length() ? VantorString16(text).toLowerCase().rep() : text);
            break;
        case kStringCharAt: {
            const int32_t index = call.argc ? player.atomToInt(call.args[0]) : 0;
            // An index outside the text gives empty text. The negative test comes first because
            // the unsigned comparison alone would have to rely on wrapping.
            call.result = textValue(index >= 0 && uint32_t(index) < text->length()
                                        ? unitsOf(player, text, index, int64_t(index) + 1)
                                        : player.strings().emptyRep());
            break;
        }
        case kStringCharCodeAt:
            call.result.setNumber(player.collector(), charCodeAt(call, text));
            break;
        case kStringConcat: {
            VantorString16 joined(text);
            for (uint32_t i = 0; i < call.argc; ++i) {
                StringRep16* part = player.atomToStringRep(call.args[i]);
                // An argument that cannot be converted is skipped and the ones after it are still
                // joined.
                if (part) joined.append(VantorString16(part));
            }
            call.result = textValue(joined.rep());
            break;
        }
        case kStringIndexOf:
        case kStringLastIndexOf:
            call.result = ScriptAtom::fromInt(player.collector(),
                                              findText(call, text, call.nativeData == kStringLastIndexOf));
            break;
        case kStringSlice:
        case kStringSubstring:
        case kStringSubstr:
            call.result = textValue(substringOf(call, text));
            break;
        case kStringSplit:
            splitText(call, text);
            break;
        case kStringFromCharCode:
            fromCharCode(call);
            break;
        default:
            break;
    }
}

}  // namespace avm1
