// Numbers by the rules of the running SWF version, primitives through valueOf or
// toString, string representations, primitive wrappers and the equality of `==`.

#include <bit>
#include <cmath>
#include <cstring>

#include "avm1/core/NumberCoercion.h"
#include "avm1/core/ScriptNameTable.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "base/math/NumberHelpers.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/String16Context.h"
#include "base/text/StringRep16.h"
#include "base/text/VantorString.h"
#include "base/text/VantorString16.h"
#include "player/core/ActionScriptStack.h"

namespace avm1 {

namespace {

bool isTextKind(int kind) {
    return kind == kStringKind || kind == kNameKind;
}
bool isNumericKind(int kind) {
    return kind == kIntegerKind || kind == kNumberKind;
}

double numericValue(ScriptAtom value) {
    return value.kind() == kIntegerKind ? double(value.intValue()) : value.numberValue();
}

// A Number object keeps its double's bits as native data.
double numberObjectValue(const ScriptObject* object) {
    return std::bit_cast<double>(object->nativeData());
}

}  // namespace

// 0 for legacy-mode code asked without flags, else NaN.
double ScriptRuntime::failureNumber(int flags) const {
    if (runningCode && runningCode->legacyMode && flags == 0) return 0;
    return Zunder::getNaN();
}

double ScriptRuntime::atomToNumber(ScriptAtom value, int flags) {
    value = value.unboxed();
    if (isNumericKind(value.kind())) return numericValue(value);
    return toNumber(value, flags);
}

double ScriptRuntime::toNumber(ScriptAtom value, int flags) {
    value = value.unboxed();
    const double failure = failureNumber(flags);
    switch (value.kind()) {
        case kIntegerKind:
        case kNumberKind:
            return numericValue(value);
        case kUndefinedKind:
        case kNullKind:
            return (flags & kKeepNaNForUndefined) || isCaseSensitive() ? failure : 0;
        case kStringKind:
        case kNameKind: {
            Zunder::VantorString text;
            atomToVantorString(value, text);
            const bool belowSwf6 = runningCode && runningCode->swfVersion < 6;
            return textToNumber(text.buffer() ? text.buffer() : "", belowSwf6, failure);
        }
        case kObjectKind: {
            ScriptAtom primitive = ScriptAtom::undefined();
            if (!toPrimitive(value, primitive, kHintValueOf)) return failure;
            return atomToNumber(primitive, 0);
        }
        case kBooleanKind:
            return value.booleanValue() ? 1 : 0;
        default:
            return failure;  // movie clips
    }
}

double ScriptRuntime::atomToNumberStrict(ScriptAtom value, int flags) {
    if (ScriptObject* object = objectOf(value)) {
        if (object->kind == kNumberObjectKind) return numberObjectValue(object);
        logWarning(
            "Parameters of type Object are no longer coerced into the required primitive type - number.\n");
        return 0;
    }
    return toNumber(value, flags);
}

// Only a Date asked automatically turns to toString; every other object, and every
// explicit valueOf hint, calls valueOf. Fails when the answer is still an object.
bool ScriptRuntime::toPrimitive(ScriptAtom value, ScriptAtom& out, int hint) {
    ScriptObject* object = objectOf(value);
    if (!object) {
        out = value;
        return true;
    }
    if (hint == kHintAutomatic) hint = object->kind == kDateObjectKind ? kHintToString : kHintValueOf;
    if (callMethodByName(value.unboxed(), nullptr, hint == kHintToString ? "toString" : "valueOf", 0,
                         nullptr))
        doActions(1);
    out = scriptStack().pop();
    return out.kind() != kObjectKind;
}

bool ScriptRuntime::stringRepSuitsVersion(Zunder::StringRep16* rep) const {
    return rep->isCodePage() == (getEffectiveSwfVersion() < 6);
}

// An existing representation (the value's own string, a cached small integer, a
// String object's string) is reused only when it is not empty and its code-page flag
// suits the effective version; anything else is rebuilt from the value's text.
Zunder::StringRep16* ScriptRuntime::atomToStringRep(ScriptAtom value) {
    value = value.unboxed();
    Zunder::StringRep16* candidate = nullptr;
    if (isTextKind(value.kind()))
        candidate = value.getStringRep();
    else if (value.kind() == kIntegerKind && value.intValue() >= 0 &&
             uint32_t(value.intValue()) < m_smallIntegerStrings.size())
        candidate = m_smallIntegerStrings[size_t(value.intValue())];
    else if (ScriptObject* object = objectOf(value))
        candidate = object->stringObjectText();
    if (candidate && candidate->length() > 0 && stringRepSuitsVersion(candidate)) return candidate;

    char* text = atomToCString(value);
    Zunder::StringRep16* rep =
        text ? Zunder::VantorString16::fromCString(strings(), text, getEffectiveSwfVersion()).rep()
             : strings().emptyRep();
    Zunder::systemFree(text);
    return rep;
}

Zunder::StringRep16* ScriptRuntime::atomToStringRepStrict(ScriptAtom value) {
    if (ScriptObject* object = objectOf(value); object && object->kind != kStringObjectKind) {
        logWarning(
            "Parameters of type Object are no longer coerced into the required primitive type - string.\n");
        return strings().emptyRep();
    }
    return atomToStringRep(value);
}

void ScriptRuntime::atomToVantorString(ScriptAtom value, Zunder::VantorString& out) {
    char* text = atomToCString(value);
    if (text) out = Zunder::VantorString(text);
    Zunder::systemFree(text);
}

void ScriptRuntime::convertObjectToNumber(ScriptAtom& value) {
    if (value.kind() == kObjectKind) value.setNumber(m_gc, atomToNumber(value, 0));
}

void ScriptRuntime::convertObjectToStringRep(ScriptAtom& value) {
    if (value.kind() == kObjectKind) value.setStringRep(atomToStringRep(value));
}

void ScriptRuntime::coerceToObject(ScriptAtom& value) {
    const int kind = value.kind();
    if (kind == kObjectKind || kind == kUndefinedKind || kind == kNullKind) return;
    ScriptObject* object = atomToObject(value);
    if (!object)
        value.setUndefined();
    else
        value = object->atom();
}

// Numbers, texts and booleans are passed to the global constructor of their class; a
// bound value's wrapper is bound under the same name and remembers it.
bool ScriptRuntime::wrapPrimitive(ScriptAtom value, ScriptAtom& out) {
    const int kind = value.kind();
    ScriptAtom className;
    if (isNumericKind(kind))
        className = m_interned.number;
    else if (isTextKind(kind))
        className = m_interned.string;
    else if (kind == kBooleanKind)
        className = m_interned.boolean;
    else {
        out = value;
        return kind == kMovieClipKind || kind == kObjectKind;
    }
    ScriptObject* global = getGlobalObject();
    coreplayer::ActionScriptStack& stack = scriptStack();
    stack.reserve(1);
    stack.push(value.unboxed());
    callFunctionAndDoActions(global->atom(), nullptr, className, 1, nullptr, true);
    out = stack.pop();
    const ScriptAtom boundName = value.getBoxName();
    if (boundName.kind() == kNameKind && out.kind() == kObjectKind) {
        objectOf(out)->setBoundName(boundName);
        out.setBoxName(m_gc, boundName);
    }
    return true;
}

bool ScriptRuntime::toObject(ScriptAtom value, ScriptAtom& out) {
    if (value.kind() == kObjectKind) {
        out = value.unboxed();
        return true;
    }
    ScriptAtom wrapped = ScriptAtom::undefined();
    wrapPrimitive(value, wrapped);
    out = wrapped;
    return out.kind() == kObjectKind;
}

// The `==` rules, first match wins: the same word; values of one equality class by
// their kind; null against undefined; a number against a text by number; a boolean as
// its number; no object on either side: unequal; else both primitives by valueOf.
// Two clip values are equal when they reach the same clip or clips of the same dotted
// target path; two gone clips are equal, and a gone clip equals no live one.
bool ScriptRuntime::movieClipsEqual(ScriptAtom a, ScriptAtom b) {
    ScriptObject* objectA = objectOfHandle(a.movieClipHandle());
    ScriptObject* objectB = objectOfHandle(b.movieClipHandle());
    coreplayer::ScriptThread* clipA = timelineOf(objectA);
    coreplayer::ScriptThread* clipB = timelineOf(objectB);
    if (!clipA || !clipB) return !clipA && !clipB;
    if (clipA == clipB) return true;
    char* pathA = newDottedTargetPath(objectA);
    char* pathB = newDottedTargetPath(objectB);
    const bool equal = pathA && pathB && std::strcmp(pathA, pathB) == 0;
    Zunder::systemFree(pathA);
    Zunder::systemFree(pathB);
    return equal;
}

bool ScriptRuntime::abstractEquals(ScriptAtom a, ScriptAtom b) {
    a = a.unboxed();
    b = b.unboxed();
    if (a.word == b.word) return true;
    const int kindA = a.kind();
    const int kindB = b.kind();
    if (ScriptAtom::sameEqualityClass(a, b)) {
        switch (kindA) {
            case kIntegerKind:
            case kNumberKind:
                return numericValue(a) == numericValue(b);
            case kUndefinedKind:
            case kNullKind:
                return true;
            case kStringKind:
            case kNameKind:
                return a.getStringRep()->compare(b.getStringRep()) == 0;
            case kBooleanKind:
                return a.booleanValue() == b.booleanValue();
            case kMovieClipKind:
                return movieClipsEqual(a, b);
            default:
                return false;  // distinct objects
        }
    }
    if ((kindA == kNullKind && kindB == kUndefinedKind) || (kindA == kUndefinedKind && kindB == kNullKind))
        return true;
    if ((isNumericKind(kindA) && isTextKind(kindB)) || (isTextKind(kindA) && isNumericKind(kindB)))
        return atomToNumber(a, 0) == atomToNumber(b, 0);
    if (kindA == kBooleanKind) {
        ScriptAtom number;
        number.setInt(m_gc, a.booleanValue() ? 1 : 0);
        return abstractEquals(number, b);
    }
    if (kindB == kBooleanKind) {
        ScriptAtom number;
        number.setInt(m_gc, b.booleanValue() ? 1 : 0);
        return abstractEquals(a, number);
    }
    if (kindA != kObjectKind && kindB != kObjectKind) return false;
    ScriptAtom primitiveA, primitiveB;
    if (!toPrimitive(a, primitiveA, kHintValueOf) || !toPrimitive(b, primitiveB, kHintValueOf)) return false;
    return abstractEquals(primitiveA, primitiveB);
}

}  // namespace avm1
