/*
 * Runs the XML natives the way script code does, passing arguments and results over the player's
 * script stack. SetUp binds the class functions to the global object and links their prototypes,
 * and the helpers then look those classes up by name, so they work only after it has run. Objects
 * come from construct or from the create natives; get and set go through ordinary member access
 * and thus reach the accessors, while the record helpers give the native data behind an object.
 */
#pragma once
// A runtime whose global object has the XMLNode, XML and LoadVars classes a movie's
// set-up script makes from class 253 (XML's prototype inherits XMLNode's, which carries
// the node accessors), with helpers that call the natives and read and write the
// accessors.

#include <string>
#include <vector>

#include "avm1/core/ScriptXMLNode.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "tests/avm1/LegacyRuntimeFixture.h"

namespace avm1 {

// Each value is passed to createNativeFunction as the method index within class 253, so the
// numbers must match the native dispatch and cannot be reordered freely.
enum XMLTestMethod : uint32_t {
    kXmlNodeConstructor = 0,
    kXmlCloneNode = 1,
    kXmlRemoveNode = 2,
    kXmlInsertBefore = 3,
    kXmlAppendChild = 4,
    kXmlHasChildNodes = 5,
    kXmlToString = 6,
    kXmlGetNamespaceForPrefix = 7,
    kXmlGetPrefixForNamespace = 8,
    kXmlDocumentConstructor = 9,
    kXmlCreateElement = 10,
    kXmlCreateTextNode = 11,
    kXmlParseXML = 12,
    kXmlLoadVarsConstructor = 13,
};

class XMLTest : public LegacyRuntimeTest {
protected:
    // The base set-up must come first because it provides the player and its global object. The
    // classes are bound next, since prototypeOf finds them through the global object.
    void SetUp() override {
        LegacyRuntimeTest::SetUp();
        ScriptObject* global = player->getGlobalObject();
        ScriptAtom nodeClass = ScriptAtom::undefined();
        player->createNativeFunction(253, kXmlNodeConstructor, true, nodeClass);
        global->setMember(name("XMLNode"), nodeClass, 0);
        ScriptAtom documentClass = ScriptAtom::undefined();
        player->createNativeFunction(253, kXmlDocumentConstructor, true, documentClass);
        global->setMember(name("XML"), documentClass, 0);
        ScriptAtom loadVarsClass = ScriptAtom::undefined();
        player->createNativeFunction(253, kXmlLoadVarsConstructor, true, loadVarsClass);
        global->setMember(name("LoadVars"), loadVarsClass, 0);
        ScriptObject* documentPrototype = prototypeOf("XML");
        // Makes member lookups that fail on XML's prototype continue in XMLNode's. The link is in
        // place before the accessors are installed, because the installer is handed XML's
        // prototype.
        documentPrototype->setMember(player->interned().proto, prototypeOf("XMLNode")->atom(), 0);
        installXMLNodeAccessors(documentPrototype);
    }

    // Both lookups consider own members only and use the result directly, so the name must be that
    // of a class already bound on the global object.
    ScriptObject* prototypeOf(const char* className) {
        ScriptObject* classObject =
            objectOf(player->getGlobalObject()->findOwnMemberByName(className)->value.get());
        return objectOf(classObject->findOwnMember(player->interned().prototype, true)->value.get());
    }

    // The arguments go onto the script stack before anything is allocated.
    ScriptAtom call(uint32_t method, ScriptAtom thisValue, std::vector<ScriptAtom> arguments,
                    bool constructing = false) {
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        // The receiver lies beneath the arguments, which are pushed last to first so that the
        // first is on top. For arguments a and b the stack reads this, b, a from the bottom.
        stack.push(thisValue);
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) stack.push(*it);
        ScriptAtom function = ScriptAtom::undefined();
        player->createNativeFunction(253, method, false, function);
        player->callFunction(thisValue, nullptr, ScriptAtom::undefined(), uint32_t(arguments.size()),
                             objectOf(function), constructing);
        // The call has replaced the arguments with its result, so the first pop takes the result
        // and the second removes the receiver. Leaving out either would unbalance the stack for
        // later calls.
        const ScriptAtom result = stack.pop();
        stack.pop();
        return result;
    }
    ScriptAtom call(uint32_t method, ScriptObject* thisObject, std::vector<ScriptAtom> arguments = {}) {
        return call(method, thisObject->atom(), std::move(arguments));
    }

    // A new object of the class, made by a constructing call of the class function (a
    // new instance of its prototype is `this`).
    ScriptObject* construct(const char* className, std::vector<ScriptAtom> arguments) {
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        // No receiver is pushed here, unlike in call, so the single pop at the end both fetches
        // the new object and empties the stack again.
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) stack.push(*it);
        ScriptObject* function =
            objectOf(player->getGlobalObject()->findOwnMemberByName(className)->value.get());
        player->callFunction(ScriptAtom::undefined(), nullptr, ScriptAtom::undefined(),
                             uint32_t(arguments.size()), function, true);
        return objectOf(stack.pop());
    }
    ScriptObject* document(const char* source) { return construct("XML", {text(source)}); }
    ScriptXMLDocument* documentRecord(ScriptObject* object) { return xmlDocumentOf(object->atom()); }
    ScriptXMLNode* nodeRecord(ScriptAtom value) { return xmlNodeOf(value); }
    // The owner is the document whose createElement native runs, so it must be an XML object.
    ScriptObject* element(ScriptObject* owner, const char* nodeName) {
        return objectOf(call(kXmlCreateElement, owner, {text(nodeName)}));
    }
    ScriptObject* textNode(ScriptObject* owner, const char* value) {
        return objectOf(call(kXmlCreateTextNode, owner, {text(value)}));
    }

    // The output starts as undefined and the lookup's own answer is ignored, so a missing property
    // and one holding undefined look the same.
    ScriptAtom get(ScriptObject* object, const char* property) {
        ScriptAtom out = ScriptAtom::undefined();
        player->getMemberByName(object, property, out, 0);
        return out;
    }
    ScriptObject* getObject(ScriptObject* object, const char* property) {
        return objectOf(get(object, property));
    }
    void set(ScriptObject* object, const char* property, ScriptAtom value) {
        // The value stays on the script stack while the name is made and the member is set, so a
        // collection in between still finds it.
        player->scriptStack().push(value);
        object->setMember(name(property), value, 0);
        player->scriptStack().pop();
    }
    // The value as table text: null, undefined, true, false, else its string.
    std::string shown(ScriptAtom value) {
        // Null and undefined are handled before textOf, whose answer for undefined depends on the
        // running version and is empty before 7.
        if (value.isNull()) return "null";
        if (value.isUndefined()) return "undefined";
        return textOf(value);
    }
    std::string serialized(ScriptObject* object) { return textOf(call(kXmlToString, object)); }
    // Reads the status from the native record, not through a script property, so the object must
    // have a document record.
    int32_t status(ScriptObject* object) { return documentRecord(object)->getStatus(); }
};

}  // namespace avm1
