// The compiled bodies of the Reflect test block: accessors and a method with plain
// answers, and a Proxy subclass whose traps record their arguments.

#include "tests/scriptlib/ReflectBodies.h"

#include "ReflectCalls.h"
#include "ReflectCode.h"
#include "vm/builtins/proxy/ProxyObject.h"
#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/String.h"
#include "vm/exec/AotSupport.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar::reflecttest {

// Answers calls from the test block with fixed values and notes the arguments of traps and JSON
// callbacks in two global logs. Each such body turns its arguments into text through
// `argumentText`, appends a single line and then returns something a test can recognise. Line
// order is therefore call order. The logs outlive a single test, so whoever compares them must
// clear them first.
std::vector<std::string> proxyCalls;
std::vector<std::string> callbackCalls;

namespace {
// A null string gives empty text. One byte is kept for each character, which is exact for Latin-1
// text.
std::string latin(const String* text) {
    std::string out;
    for (int32_t i = 0; text && i < text->length(); ++i) out += char(text->charAt(i));
    return out;
}
}  // namespace

// The checks run from the most specific kind to the least: string, QName, object shaped like a
// name, other object, and then everything else. A QName is an object too, so it has to be tested
// before the general branch.
std::string argumentText(AvmCore* core, Atom value) {
    if (isStringAtom(value)) return "'" + latin(atomString(value)) + "'";
    if (core->isBuiltinType(value, kBuiltinTypeQName)) {
        AtomObjectModel* model = core->objectModel;
        ScriptObject* qname = atomObject(value);
        const Atom uri = Atom(model->qnameUri(qname));
        // A URI that is not a string means any namespace and is written as `*`, so it stays
        // distinct from the empty URI, which gives `QName(::foo)`.
        return "QName(" + std::string(model->qnameIsAttribute(qname) ? "@" : "") +
               (isStringAtom(uri) ? latin(atomString(uri)) : "*") +
               "::" + latin(model->qnameLocalName(qname)) + ")";
    }
    if (isObjectAtom(value)) {
        ScriptObject* name = atomObject(value);
        auto field = [&](const char* key) {
            return name->getAtomProperty(stringToAtom(core->internStringLatin1(key)));
        };
        // An object without a string `localName` is no name, and only its kind is written. Its
        // contents do not appear in the log.
        if (!isStringAtom(field("localName"))) return name->asArray() ? "[array]" : "[object]";
        const std::string prefix = field("attribute") == kTrueAtom ? "@" : "";
        const Atom uri = field("uri");
        return "QName(" + prefix + (isStringAtom(uri) ? latin(atomString(uri)) : "*") +
               "::" + latin(atomString(field("localName"))) + ")";
    }
    // Reached by numbers, booleans, null and undefined. Since strings are quoted above, the text
    // '3' and the number 3 give different lines.
    return latin(core->convertToString(value));
}

}  // namespace Quenvar::reflecttest

namespace abcblock::Reflect::code {

using namespace ::Quenvar;
using reflecttest::argumentText;
using reflecttest::callbackCalls;
using reflecttest::proxyCalls;

namespace {
// A null key gives empty text, the same as the empty key JSON uses for the outermost value.
std::string keyText(::Quenvar::String* key) {
    std::string text;
    for (int32_t i = 0; key && i < key->length(); ++i) text += char(key->charAt(i));
    return text;
}
}  // namespace

Atom script0_init(ScriptObject* self, MethodEnv* env) {
    // Gives the global's slots their default values; the script has nothing else to run.
    script0::global::storeSlotDefaults(self, env);
    return kUndefinedAtom;
}

int32_t test_reflect_Item_instance_get_size(ScriptObject*, MethodEnv*) {
    // `Part` answers 8, so the value tells which of the two getters ran.
    return 4;
}

Atom test_reflect_Item_instance_set_target(ScriptObject*, ::Quenvar::String*, MethodEnv*) {
    return kUndefinedAtom;
}

::Quenvar::String* test_reflect_Item_instance_get_tag(ScriptObject* self, MethodEnv*) {
    return self->core()->internStringLatin1("tagged");
}

double test_reflect_Item_instance_resize(ScriptObject*, int32_t p_width, ::Quenvar::String*, MethodEnv*) {
    return p_width * 2.0;
}

int32_t test_reflect_Part_instance_get_size(ScriptObject*, MethodEnv*) {
    return 8;
}

Atom test_reflect_Callbacks_statics_revive(ClassClosure* self, ::Quenvar::String* p_key, Atom p_value,
                                           MethodEnv*) {
    // Logged before the decision, so a dropped key still leaves its line, such as `drop=3`.
    callbackCalls.push_back(keyText(p_key) + "=" + argumentText(self->core(), p_value));
    // Undefined makes the parser delete the member; any other key keeps its value.
    return keyText(p_key) == "drop" ? kUndefinedAtom : p_value;
}

Atom test_reflect_Callbacks_statics_replace(ClassClosure* self, ::Quenvar::String* p_key, Atom p_value,
                                            MethodEnv*) {
    callbackCalls.push_back(keyText(p_key) + "=" + argumentText(self->core(), p_value));
    // The same rule for writing: undefined leaves `secret` out of the text.
    return keyText(p_key) == "secret" ? kUndefinedAtom : p_value;
}

Atom test_reflect_Callbacks_statics_keyText(ClassClosure* self, ::Quenvar::String* p_key, MethodEnv*) {
    // Puts the key into the answer, so the JSON output itself shows what was passed: `x` gives
    // `toJSON:x`.
    return stringToAtom(self->core()->internStringLatin1(("toJSON:" + keyText(p_key)).c_str()));
}

Atom test_reflect_Callbacks_statics_fail(ClassClosure* self, ::Quenvar::String* p_key, const Atom*, uint32_t,
                                         MethodEnv* env) {
    // The frame must exist before the throw, because `aotThrow` takes it as an argument. No value
    // is returned afterwards: control leaves through the exception, and what is thrown is a plain
    // string.
    MethodFrameScope frame(env->core(), env);
    aotThrow(frame.frame(),
             stringToAtom(self->core()->internStringLatin1(("thrown by " + keyText(p_key)).c_str())));
}

Atom test_reflect_Recorder_instance_vantor_proxy_getProperty(ProxyObject* self, Atom p_name, MethodEnv*) {
    proxyCalls.push_back("getProperty " + argumentText(self->core(), p_name));
    return stringToAtom(self->core()->internStringLatin1("got"));
}

Atom test_reflect_Recorder_instance_vantor_proxy_setProperty(ProxyObject* self, Atom p_name, Atom p_value,
                                                             MethodEnv*) {
    proxyCalls.push_back("setProperty " + argumentText(self->core(), p_name) + " " +
                         argumentText(self->core(), p_value));
    return kUndefinedAtom;
}

// Answers the number of arguments after the name.
Atom test_reflect_Recorder_instance_vantor_proxy_callProperty(ProxyObject* self, Atom p_name,
                                                              const Atom* rest, uint32_t restCount,
                                                              MethodEnv*) {
    // The line is built completely before it is stored, so one call leaves one entry. Calling `f`
    // with 1 and 2 logs `callProperty QName(::f) 1 2` and answers 2.
    std::string line = "callProperty " + argumentText(self->core(), p_name);
    for (uint32_t i = 0; i < restCount; ++i) line += " " + argumentText(self->core(), rest[i]);
    proxyCalls.push_back(line);
    return uintToAtom(restCount);
}

// A name containing "no" is absent; every other name is there.
bool test_reflect_Recorder_instance_vantor_proxy_hasProperty(ProxyObject* self, Atom p_name, MethodEnv*) {
    const std::string name = argumentText(self->core(), p_name);
    proxyCalls.push_back("hasProperty " + name);
    // The search runs over the written form, quotes or `QName(...)` included: 'no' is absent,
    // while '5' and `QName(::foo)` are present.
    return name.find("no") == std::string::npos;
}

bool test_reflect_Recorder_instance_vantor_proxy_deleteProperty(ProxyObject* self, Atom p_name, MethodEnv*) {
    const std::string name = argumentText(self->core(), p_name);
    proxyCalls.push_back("deleteProperty " + name);
    // Follows the same rule as `hasProperty`, so one name gives both a refused delete and an
    // absent property.
    return name.find("no") == std::string::npos;
}

Atom test_reflect_Recorder_instance_vantor_proxy_getDescendants(ProxyObject* self, Atom p_name, MethodEnv*) {
    proxyCalls.push_back("getDescendants " + argumentText(self->core(), p_name));
    return stringToAtom(self->core()->internStringLatin1("descendants"));
}

// Three entries: indices 1, 2, 3.
int32_t test_reflect_Recorder_instance_vantor_proxy_nextNameIndex(ProxyObject*, int32_t p_index, MethodEnv*) {
    proxyCalls.push_back("nextNameIndex " + std::to_string(p_index));
    // The argument is the previous index, 0 at the start. The answers run 0 to 1, 1 to 2, 2 to 3
    // and 3 to 0, and 0 ends the enumeration.
    return p_index < 3 ? p_index + 1 : 0;
}

::Quenvar::String* test_reflect_Recorder_instance_vantor_proxy_nextName(ProxyObject* self, int32_t p_index,
                                                                        MethodEnv*) {
    proxyCalls.push_back("nextName " + std::to_string(p_index));
    return self->core()->internStringLatin1(("key" + std::to_string(p_index)).c_str());
}

Atom test_reflect_Recorder_instance_vantor_proxy_nextValue(ProxyObject*, int32_t p_index, MethodEnv*) {
    proxyCalls.push_back("nextValue " + std::to_string(p_index));
    // Index 2 gives 20, so a value cannot be mistaken for its index or for the `key2` of
    // `nextName`.
    return intToAtom(p_index * 10);
}

}  // namespace abcblock::Reflect::code
