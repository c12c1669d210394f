// The basic conversions of legacy values: to text, boolean, integer, name and object.
// Only objects call into script (their toString); every other value converts
// directly.

#include <cstring>

#include "avm1/core/NumberCoercion.h"
#include "avm1/core/NumberParsing.h"
#include "avm1/core/ScriptNameTable.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/ByteString.h"
#include "base/text/NumberText.h"
#include "base/text/StringRep16.h"
#include "base/text/VantorString16.h"
#include "player/core/ActionScriptStack.h"

namespace avm1 {

// An object's text: a String object's own string, else what its toString answers when
// that is a string or a name, else "[type Function]" or "[type Object]".
char* ScriptRuntime::objectToCString(ScriptObject* object, ScriptAtom value) {
    if (Zunder::StringRep16* text = object->stringObjectText()) {
        char* copy = text->newCString();
        return copy ? copy : Zunder::copyCString("");
    }
    if (callMethodByName(value, nullptr, "toString", 0, nullptr)) doActions(1);
    const ScriptAtom answer = scriptStack().pop();
    if (answer.kind() == kStringKind || answer.kind() == kNameKind) {
        char* copy = answer.newCStringCopy();
        return copy ? copy : Zunder::copyCString("");
    }
    return Zunder::copyCString(object->isFunction() ? "[type Function]" : "[type Object]");
}

char* ScriptRuntime::atomToCString(ScriptAtom value) {
    value = value.unboxed();
    switch (value.kind()) {
        case kIntegerKind:
            return Zunder::copyCString(intToStringRadix(value.intValue(), 10)->c_str());
        case kNumberKind:
            return Zunder::numberToText(value.numberValue());
        case kUndefinedKind:
            return Zunder::copyCString(isCaseSensitive() ? "undefined" : "");
        case kStringKind:
        case kNameKind: {
            char* copy = value.newCStringCopy();
            return copy ? copy : Zunder::copyCString("");
        }
        case kObjectKind:
            return objectToCString(objectOf(value), value);
        case kNullKind:
            return Zunder::copyCString("null");
        case kBooleanKind:
            if (runningCode && runningCode->legacyMode)
                return Zunder::copyCString(value.booleanValue() ? "1" : "0");
            return Zunder::copyCString(value.booleanValue() ? "true" : "false");
        default:
            return Zunder::copyCString("");  // a clip whose target path cannot be found
    }
}

char* ScriptRuntime::atomToCStringNoObjectCoercion(ScriptAtom value) {
    if (ScriptObject* object = objectOf(value); object && object->kind != kStringObjectKind) {
        logWarning("Parameters of type Object are no longer coerced into the required type - String.\n");
        return Zunder::copyCString("");
    }
    return atomToCString(value);
}

// Texts count as true from SWF 7 on when not empty, before that when their number is
// neither 0 nor NaN.
bool ScriptRuntime::atomToBoolean(ScriptAtom value) {
    value = value.unboxed();
    switch (value.kind()) {
        case kUndefinedKind:
        case kNullKind:
            return false;
        case kMovieClipKind:
        case kObjectKind:
            return true;
        case kBooleanKind:
            return value.booleanValue();
        case kIntegerKind:
            return value.intValue() != 0;
        case kNumberKind: {
            const double number = value.numberValue();
            return number != 0 && number == number;
        }
        case kStringKind:
        case kNameKind: {
            if (isCaseSensitive()) return value.getStringRep()->length() > 0;
            const double number = toNumber(value, 0);
            return number != 0 && number == number;
        }
        default:
            return false;
    }
}

double ScriptRuntime::atomToDoubleStrict(ScriptAtom value, int flags) {
    value = value.unboxed();
    if (value.kind() == kIntegerKind) return value.intValue();
    if (value.kind() == kNumberKind) return value.numberValue();
    return atomToNumberStrict(value, flags);
}

int32_t ScriptRuntime::atomToInt(ScriptAtom value) {
    value = value.unboxed();
    if (value.kind() == kIntegerKind) return value.intValue();
    return int32_t(toUint32(atomToNumber(value, 0)));
}

int32_t ScriptRuntime::atomToIntStrict(ScriptAtom value) {
    value = value.unboxed();
    if (value.kind() == kIntegerKind) return value.intValue();
    return int32_t(toUint32(atomToDoubleStrict(value, 0)));
}

ScriptAtom ScriptRuntime::atomToName(ScriptAtom value) {
    value = value.unboxed();
    if (value.kind() == kNameKind) return value;
    char* text = atomToCString(value);
    ScriptAtom name;
    name.setName(internCString(text));
    Zunder::systemFree(text);
    return name;
}

void ScriptRuntime::convertObjectToName(ScriptAtom& value) {
    if (value.kind() == kObjectKind) value = atomToName(value);
}

// A clip's script object needs its display object, which clip values do not reach
// yet: a clip converts to no object.
ScriptObject* ScriptRuntime::atomToObject(ScriptAtom value) {
    value = value.unboxed();
    if (ScriptObject* object = objectOf(value)) return object;
    if (value.kind() == kMovieClipKind) return objectOfHandle(value.movieClipHandle());
    ScriptAtom wrapped = ScriptAtom::undefined();
    if (!wrapPrimitive(value, wrapped)) return nullptr;
    return objectOf(wrapped);
}

}  // namespace avm1
