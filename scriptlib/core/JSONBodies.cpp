// The compiled bodies of JSON and its walker: argument checks, the property list and
// the gap for the stringifier, and the reviver applied after parsing, depth first with
// members before their holder.

#include <cmath>

#include "BuiltinCalls.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/json/JSONClass.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Builtin::code {

using namespace ::Quenvar;

namespace {

// Checks and normalizes arguments around two private natives, one that parses and one that
// stringifies. Parsing yields a finished value, which goes through a Walker if a reviver was
// given; the Walker calls itself through its own walk method until every member has been revived.
// Stringifying first reduces the replacer to a property list or a function and the space to a gap
// string, then hands all of it over in one call. The constant caps the gap's length.
constexpr int32_t kMaxGap = 10;

bool isFunction(Atom value) {
    return isObjectAtom(value) && isFunctionObject(atomObject(value));
}

// At most ten characters of a String space; for a Number space that many spaces, none
// below 1 or for NaN; the empty gap otherwise.
::Quenvar::String* gapOf(AvmCore* core, Atom space) {
    if (isStringAtom(space)) {
        ::Quenvar::String* text = atomString(space);
        return text->length() > kMaxGap ? text->substring(0, kMaxGap) : text;
    }
    if (isNumberAtom(space)) {
        const double count = std::floor(core->toNumber(space));
        // Written as a negated comparison so that NaN, for which every comparison is false, also
        // gives the empty gap.
        if (!(count >= 1)) return core->emptyString;
        // Takes the first characters of a literal of ten spaces, so the count must not exceed ten.
        // The limit is applied while the count is still a double, so a huge or infinite value is
        // never cast to int32_t. A space of 3.7 gives three spaces, 25 gives ten.
        return core->newStringLatin1("          ", int32_t(count < kMaxGap ? count : kMaxGap));
    }
    return core->emptyString;
}

}  // namespace

Atom JSON_cinit(JSONClass* self, MethodEnv* env) {
    JSON::statics::storeSlotDefaults(self, env);
    return kUndefinedAtom;
}

Atom JSON_iinit(ScriptObject* self, MethodEnv* env) {
    JSON::constructBase(self, env);
    return kUndefinedAtom;
}

Atom JSON_statics_parse(JSONClass* self, ::Quenvar::String* p_text, ScriptObject* p_reviver, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    Toplevel* toplevel = env->toplevel();
    // Null text is reported as a syntax error before the parser is called.
    if (!p_text) toplevel->throwSyntaxError(ErrorId::JsonInvalidParseInput);
    const Atom result = JSON::statics::call_private_parseCore(self, p_text);
    if (!p_reviver) return result;
    // Entry 0 is the receiver's place and is not counted, so the reviver is the single argument.
    Atom walkerArgs[2] = {kNullObjectAtom, p_reviver->toAtom()};
    ScriptObject* walkerClass = toplevel->builtinClass(Walker::classIndex);
    ScriptObject* walker = atomObject(walkerClass->construct(1, walkerArgs));
    ScriptObject* holder = bodies::newPlainObject(toplevel);
    // The result is wrapped in a holder so that walk can treat the root like any other property.
    // The name stored here must match the one passed to walk below.
    holder->setAtomProperty(stringToAtom(env->core()->emptyString), result);
    return Walker::instance::call_walk(walker, holder->toAtom(), env->core()->emptyString);
}

::Quenvar::String* JSON_statics_stringify(JSONClass* self, Atom p_value, Atom p_replacer, Atom p_space,
                                          MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    AvmCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    const bool replacerIsArray = isObjectAtom(p_replacer) && atomObject(p_replacer)->asArray();
    const bool replacerIsFunction = isFunction(p_replacer);
    // Apart from an array and a function, null is the one replacer let through.
    if (!isNullAtom(p_replacer) && !replacerIsArray && !replacerIsFunction)
        toplevel->throwTypeError(ErrorId::JsonInvalidReplacer);
    ::Quenvar::String* gap = gapOf(core, p_space);
    // Null for both the list and the function means the stringifier gets no filter.
    ScriptObject* props = replacerIsArray
                              ? JSON::statics::call_private_computePropertyList(self, atomObject(p_replacer))
                              : nullptr;
    ScriptObject* replacer = replacerIsFunction ? atomObject(p_replacer) : nullptr;
    return JSON::statics::call_private_stringifySpecializedToString(self, p_value, props, replacer, gap);
}

// Strings as they are and numbers as their text, from own elements only, each once, in
// the order of the replacer.
ScriptObject* JSON_statics_private_computePropertyList(JSONClass* /*self*/, ScriptObject* p_r,
                                                       MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    AvmCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    ArrayObject* list = ArrayClass::of(toplevel)->newArray(0);
    // Serves as a set of the names already taken, while the list keeps their order.
    ScriptObject* seen = bodies::newPlainObject(toplevel);
    const uint32_t length = p_r->getLengthProperty();
    for (uint32_t i = 0; i < length; ++i) {
        // Skips holes in the array.
        if (!p_r->hasUintProperty(i)) continue;
        const Atom value = p_r->getUintProperty(i);
        ::Quenvar::String* item = nullptr;
        if (isStringAtom(value))
            item = atomString(value);
        else if (isNumberAtom(value))
            item = core->convertToString(value);
        // Values other than strings and numbers are dropped. The replacer ["a", 1, "1", true, "a"]
        // gives ["a", "1"], since the number 1 and the string "1" have the same text.
        if (!item) continue;
        const Atom key = stringToAtom(core->internString(item));
        if (seen->hasAtomProperty(key)) continue;
        seen->setAtomProperty(key, kTrueAtom);
        list->setUintProperty(list->getLength(), stringToAtom(item));
    }
    return list;
}

Atom Walker_cinit(ClassClosure* /*self*/, MethodEnv* /*env*/) {
    return kUndefinedAtom;
}

Atom Walker_iinit(ScriptObject* self, ScriptObject* p_reviver, MethodEnv* env) {
    // Slot defaults go in before the reviver is set, which they would otherwise overwrite.
    Walker::instance::storeSlotDefaults(self, env);
    Walker::constructBase(self, env);
    Walker::instance::set_reviver(self, p_reviver);
    return kUndefinedAtom;
}

// Revives the members of the holder's property `name` first (elements of an Array by
// index, the own enumerable names of another object), then the property itself.
Atom Walker_instance_walk(ScriptObject* self, Atom p_holder, ::Quenvar::String* p_name, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    AvmCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    Atom value = toplevel->getPublicProperty(p_holder, p_name);
    // The reviver gets null in place of undefined, for instance when the property no longer
    // exists.
    if (isUndefinedAtom(value)) value = kNullObjectAtom;
    auto reviveMember = [&](ScriptObject* object, ::Quenvar::String* key) {
        const Atom revived = Walker::instance::call_walk(self, object->toAtom(), key);
        const Atom name = stringToAtom(core->internString(key));
        // Undefined from the reviver means that the member is to be removed; any other result,
        // null included, replaces it.
        if (isUndefinedAtom(revived))
            object->deleteAtomProperty(name);
        else
            toplevel->setPublicProperty(object->toAtom(), key, revived);
    };
    if (isObjectAtom(value) && atomObject(value)->asArray()) {
        ScriptObject* array = atomObject(value);
        // Taken once, so elements that the reviver appends during the loop are not visited.
        const uint32_t length = array->getLengthProperty();
        for (uint32_t i = 0; i < length; ++i) reviveMember(array, core->uintToString(i));
    } else if (isObjectAtom(value)) {
        // The names are gathered first, so that deleting one does not disturb the walk.
        ScriptObject* object = atomObject(value);
        ArrayObject* names = ArrayClass::of(toplevel)->newArray(0);
        for (int index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
            names->setUintProperty(names->getLength(),
                                   stringToAtom(core->convertToString(object->nextName(index))));
        for (uint32_t i = 0; i < names->getLength(); ++i) {
            ::Quenvar::String* key = atomString(names->getUintProperty(i));
            // The reviver may have deleted a name that was gathered but not yet reached; such a
            // name is skipped.
            if (object->hasAtomProperty(stringToAtom(core->internString(key)))) reviveMember(object, key);
        }
    }
    ScriptObject* reviver = Walker::instance::get_reviver(self);
    Atom argv[3] = {p_holder, stringToAtom(p_name), value};
    // The holder is the receiver, and name and value are the two arguments. Members were changed
    // in place, so `value` already shows them revived. For {"a":[1,2]} the reviver sees "0", "1",
    // then "a", and last the root.
    return reviver->call(2, argv);
}

}  // namespace abcblock::Builtin::code
