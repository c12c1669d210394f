// Types of a block loaded over the builtin library, described (qualified names, the
// description's members, flags, metadata) and written as JSON through their declared
// members; JSON's callbacks (reviver, replacer, toJSON) as method closures; and Proxy
// subclasses whose traps are called through every form of property access.

#include <functional>
#include <string>
#include <vector>

#include "ReflectCode.h"
#include "tests/scriptlib/JSONTestSupport.h"
#include "tests/scriptlib/ReflectBodies.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/PoolObject.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AtomObjectModel.h"
#include "vm/runtime/DomainEnv.h"

namespace Quenvar {
namespace {

namespace R = abcblock::Reflect;

// Names the way the E4X model will: here a plain object with `localName`, `uri` (null
// for any namespace, the empty string for a set) and `attribute`. Namespace questions
// are answered by Namespace itself; no XML exists.
class NameModel final : public AtomObjectModel {
public:
    // Builds the shape that `argumentText` recognises, so the proxy logs can show names without
    // real QName objects. A public `foo` becomes localName "foo", uri "" and attribute false,
    // which is logged as `QName(::foo)`.
    Atom newQName(Toplevel* toplevel, const Multiname& name) override {
        AvmCore* core = toplevel->core();
        ScriptObject* qname = static_cast<ObjectClass*>(toplevel->objectClass())->construct();
        auto put = [&](const char* key, Atom value) {
            qname->setAtomProperty(stringToAtom(core->internStringLatin1(key)), value);
        };
        // A name that matches anything has no string of its own, so the text `*` stands in for it.
        put("localName", stringToAtom(name.isAnyName() ? core->internStringLatin1("*") : name.getName()));
        Atom uri = kNullObjectAtom;
        // A set has no single namespace, so it is handled before `getNamespace` is asked. Any
        // namespace, or a missing one, leaves the null from above.
        if (name.isNamespaceSet())
            uri = stringToAtom(core->emptyString);
        else if (!name.isAnyNamespace() && name.getNamespace())
            uri = stringToAtom(name.getNamespace()->getURI());
        put("uri", uri);
        put("attribute", boolToAtom(name.isAttribute()));
        return qname->toAtom();
    }
    // Answers false for every object and does not look at the `attribute` field that `newQName`
    // writes.
    bool qnameIsAttribute(ScriptObject*) override { return false; }
    // Namespaces exist without E4X, so these two questions get real answers.
    String* namespaceUri(Namespace* ns) override { return ns->getURI(); }
    bool namespaceEquals(Namespace* a, Namespace* b) override { return a->equalTo(b); }

    // From here on the questions concern E4X or other special objects. Those with a number,
    // boolean or atom as their result go through `unexpected`, which fails the test; those that
    // return a pointer give null and report nothing.
    uint32_t builtinTypeOf(ScriptObject*) override { return unexpected(); }
    bool isDictionary(ScriptObject*) override { return unexpected(); }
    Atom defaultValue(ScriptObject*) override { return unexpected(); }
    String* objectToString(ScriptObject*) override { return nullptr; }
    uint32_t builtinTypeOfTraits(Traits*) override { return unexpected(); }
    bool isSubtype(ScriptObject*, Traits*) override { return unexpected(); }
    Traits* functionType() override { return nullptr; }
    uint32_t xmlListLength(ScriptObject*) override { return unexpected(); }
    Atom xmlListItem(ScriptObject*, uint32_t) override { return unexpected(); }
    void* xmlNode(ScriptObject*) override { return nullptr; }
    uint32_t xmlNodeKindFlags(ScriptObject*) override { return unexpected(); }
    bool xmlHasSimpleContent(ScriptObject*) override { return unexpected(); }
    Atom xmlListOf(Atom, Atom) override { return unexpected(); }
    String* xmlToXMLString(ScriptObject*) override { return nullptr; }
    bool xmlTreesEqual(ScriptObject*, ScriptObject*) override { return unexpected(); }
    uintptr_t qnameUri(ScriptObject*) override { return unexpected(); }
    String* qnameLocalName(ScriptObject*) override { return nullptr; }

private:
    // Returns an int because 0 converts to all the result types that use it. The failure is
    // recorded without stopping the test, so the caller goes on with 0 or false.
    static int unexpected() {
        ADD_FAILURE() << "an E4X question without E4X objects";
        return 0;
    }
};

// Loads the Reflect block into the builtins' own domain for each test, so its classes can extend
// builtin ones and be found by `definition`. The helpers turn the nested objects of a type
// description into short lines of text, which lets a test compare a whole list of members, with
// its order, in one check.
class ReflectTest : public JSONWorldTest {
protected:
    // Installs the object model through which the core reaches `NameModel`.
    void configure() override { m_model.install(core); }
    void SetUp() override {
        // Must come first: the toplevel, the core and the collector used below are set up by the
        // base class.
        JSONWorldTest::SetUp();
        // Both logs are globals, so lines from an earlier test would otherwise show up in this
        // one.
        reflecttest::proxyCalls.clear();
        reflecttest::callbackCalls.clear();
        // The environment of the builtin script gives access to the domain in which names such as
        // Object resolve.
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        codeContext = new (gc) CodeContext(domainEnv, core->defaultCompatibilityFlags);
        // The context is allocated from the collector and is used again after this function ends,
        // so it goes through `keep`.
        keep(Atom(codeContext));
        auto* code = new (gc) CodeBuffer(R::record.abc, size_t(R::record.abcLength));
        // Pairs the block's bytecode with its native bodies. It is passed by address to the load
        // below and must exist until that call returns.
        BlockNatives natives(core, nullptr, &R::record, 0, 0);
        core->handleActionBlock(code, toplevel, domainEnv->domain(), codeContext, 0, &natives);
        // These lookups work only after the block has been handled, because loading it creates the
        // definitions.
        itemClass = definition("Item", "test.reflect");
        partClass = definition("Part", "test.reflect");
        callbacks = definition("Callbacks", "test.reflect");
        // Kept as an atom, as the script constant gives it; tests convert it where they need a
        // number.
        flags = definition("VANTOR10_FLAGS", "quenvar");
    }

    Atom description(Atom value, uint32_t describeFlags) {
        // The result goes through `keep` because tests walk deep into it while they go on creating
        // strings and objects.
        return keep(callFunction(definition("describeTypeJSON", "quenvar"), global()->toAtom(),
                                 {value, number(describeFlags)}));
    }
    std::string qualifiedName(Atom value) {
        const Atom name =
            callFunction(definition("getQualifiedClassName", "quenvar"), global()->toAtom(), {value});
        // The marker differs from the text "null", which is the real name of the null value.
        // Without it the two answers would look the same.
        return isNullAtom(name) ? "<null>" : textOf(name);
    }
    // A null answer means there is no superclass, as for Object, null and undefined.
    std::string superclassName(Atom value) {
        const Atom name =
            callFunction(definition("getQualifiedSuperclassName", "quenvar"), global()->toAtom(), {value});
        return isNullAtom(name) ? "<null>" : textOf(name);
    }
    // The items of a description's list, each written by `write` and joined by
    // `separator`; `none` for a null list.
    std::string joinedItems(Atom list, const char* separator, const std::function<std::string(Atom)>& write,
                            const char* none = "null") {
        // A null list and an empty list are different answers: the first is written as `none`, the
        // second as empty text.
        if (isNullAtom(list)) return none;
        std::string text;
        ArrayObject* array = atomObject(list)->asArray();
        for (uint32_t i = 0; i < array->getLength(); ++i)
            text += (i ? separator : "") + write(array->getUintProperty(i));
        return text;
    }
    // For lists whose items are plain strings, such as bases and interfaces.
    std::string names(Atom list) {
        return joinedItems(list, ",", [this](Atom name) { return textOf(name); });
    }
    // Each member as name:access:type (accessors and variables) or
    // name(parameters):returnType (methods), then @uri when it has one.
    std::string members(Atom list) {
        return joinedItems(list, " ", [this](Atom member) {
            std::string text = textOf(get(member, "name"));
            // Only methods have a `returnType`, so its presence selects the form:
            // `resize(int,String?):Number` for a method, `size:readonly:int` for an accessor.
            if (isStringAtom(get(member, "returnType")))
                text +=
                    "(" + parameters(get(member, "parameters")) + "):" + textOf(get(member, "returnType"));
            else
                text += ":" + textOf(get(member, "access")) + ":" + textOf(get(member, "type"));
            // Null for a public member, which then gets no suffix.
            const Atom uri = get(member, "uri");
            return isNullAtom(uri) ? text : text + "@" + textOf(uri);
        });
    }
    // Types, an optional one followed by ?.
    std::string parameters(Atom list) {
        // A null list is written as nothing, so a method without parameters comes out as `()` and
        // not `(null)`.
        return joinedItems(
            list, ",",
            [this](Atom parameter) {
                return textOf(get(parameter, "type")) + (get(parameter, "optional") == kTrueAtom ? "?" : "");
            },
            "");
    }
    // name(key=value,…) for each entry.
    std::string metadata(Atom list) {
        // An entry without items gives `Transient()`, and an item without a key starts with the
        // equals sign, as in `=bubbles`. A member with no metadata at all has a null list, written
        // as `null`.
        return joinedItems(list, " ", [this](Atom entry) {
            return textOf(get(entry, "name")) + "(" +
                   joinedItems(get(entry, "value"), ",",
                               [this](Atom item) {
                                   return textOf(get(item, "key")) + "=" + textOf(get(item, "value"));
                               }) +
                   ")";
        });
    }
    // The parameter hides the method of the same name: this reads from a finished description and
    // does not make one.
    Atom traitsOf(Atom description) { return get(description, "traits"); }

    // Reading a static method as a value gives a closure that can be passed to JSON or stored as a
    // `toJSON` property.
    Atom callback(const char* name) { return get(callbacks, name); }
    Multiname proxyName(const char* name) {
        // The `vantor:proxy` namespace sets these names apart from public ones. The namespace and
        // the name are both interned, as lookups expect.
        Namespace* ns = core->internNamespace(
            core->newNamespaceForURI(core->internStringLatin1("vantor:proxy"), Namespace::kPublic));
        return Multiname(ns, core->internStringLatin1(name));
    }

    CodeContext* codeContext = nullptr;
    // The atoms stay 0 until `SetUp` has loaded the block.
    Atom itemClass = 0;
    Atom partClass = 0;
    Atom callbacks = 0;
    Atom flags = 0;

private:
    // Must stay declared before `m_model`, which holds its address: members are built in order and
    // destroyed in reverse, so the names outlive the model that uses them.
    NameModel m_names;
    ScriptObjectModel m_model{&m_names};
};

// ----- qualified names

TEST_F(ReflectTest, QualifiedClassNamesOfValuesAndClasses) {
    struct Case {
        Atom value;
        const char* name;
        const char* superclass;
    };
    const Atom item = construct(itemClass);
    for (auto [value, name, superclass] : {
             // The first entry names `Case` and fixes the list's type. Of the numbers, 5 is an
             // int, while 5.5 and the whole number 1073741824 are both Number, so being whole is
             // not enough to count as int.
             Case{number(5), "int", "Object"},
             {number(5.5), "Number", "Object"},
             {number(double(1 << 30)), "Number", "Object"},
             {kUndefinedAtom, "void", "<null>"},
             {kNullObjectAtom, "null", "<null>"},
             {text("s"), "String", "Object"},
             {kTrueAtom, "Boolean", "Object"},
             {newObject(), "Object", "<null>"},
             {newArray(), "Array", "Object"},
             {item, "test.reflect::Item", "Object"},
             {construct(partClass), "test.reflect::Part", "test.reflect::Item"},
             {itemClass, "test.reflect::Item", "Object"},
             {partClass, "test.reflect::Part", "test.reflect::Item"},
             {definition("Object"), "Object", "<null>"},
         }) {
        // An instance and its class object must give the same pair of names, so each of the two
        // block classes appears twice in the table.
        EXPECT_EQ(qualifiedName(value), name);
        EXPECT_EQ(superclassName(value), superclass) << name;
    }
}

// ----- descriptions

TEST_F(ReflectTest, AnInstanceIsDescribedWithItsPublicMembersInDeclarationOrder) {
    // Uses the script's own flag constant and not a literal, so the result is what a script
    // passing that constant would see.
    const Atom described = description(construct(itemClass), uint32_t(core->toInt32(flags)));
    EXPECT_EQ(textOf(get(described, "name")), "test.reflect::Item");
    EXPECT_EQ(get(described, "isDynamic"), kTrueAtom);
    EXPECT_EQ(get(described, "isFinal"), kFalseAtom);
    EXPECT_EQ(get(described, "isStatic"), kFalseAtom);
    const Atom traits = traitsOf(described);
    EXPECT_EQ(names(get(traits, "bases")), "Object");
    EXPECT_EQ(names(get(traits, "interfaces")), "test.reflect::ITagged");
    // Items are (key, value) pairs; an item without a key has the empty key.
    EXPECT_EQ(metadata(get(traits, "metadata")), "Event(name=changed,=bubbles)");
    // The private variable is never listed; the one in a namespace of its own carries its URI.
    EXPECT_EQ(
        members(get(traits, "variables")),
        "label:readwrite:String id:readonly:int cache:readwrite:Object hidden:readwrite:int@test:custom");
    // `tag` is listed twice: once as the public getter and once under the namespace of the
    // interface that declares it.
    EXPECT_EQ(members(get(traits, "accessors")),
              "size:readonly:int target:writeonly:String tag:readonly:String "
              "tag:readonly:String@test.reflect:ITagged");
    EXPECT_EQ(members(get(traits, "methods")), "resize(int,String?):Number");
    EXPECT_TRUE(isNullAtom(get(traits, "constructor")));
    // Lists keep declaration order, so positions are stable: accessor 0 is `size`, and variable 2
    // is `cache`, after `label` and `id`.
    const Atom accessor = atomObject(get(traits, "accessors"))->getUintProperty(0);
    EXPECT_EQ(textOf(get(accessor, "declaredBy")), "test.reflect::Item");
    const Atom cache = atomObject(get(traits, "variables"))->getUintProperty(2);
    EXPECT_EQ(metadata(get(cache, "metadata")), "Transient()");
    // `label` carries no metadata and gets null, whereas `Transient()` above is a real entry that
    // merely has no items.
    EXPECT_TRUE(isNullAtom(get(atomObject(get(traits, "variables"))->getUintProperty(0), "metadata")));
}

TEST_F(ReflectTest, ASubclassListsItsBasesMembersFirstAndItsOverridesInTheirPlace) {
    const Atom traits = traitsOf(description(construct(partClass), uint32_t(core->toInt32(flags))));
    // The nearest base comes first and Object last.
    EXPECT_EQ(names(get(traits, "bases")), "test.reflect::Item,Object");
    // HIDE_NSURI_METHODS hides the members in namespaces with a URI that a base uses.
    EXPECT_EQ(members(get(traits, "variables")),
              "label:readwrite:String id:readonly:int cache:readwrite:Object weight:readwrite:Number");
    // The overridden `size` keeps the first place it has in `Item`; only `declaredBy` changes, to
    // the class that overrides it.
    const Atom size = atomObject(get(traits, "accessors"))->getUintProperty(0);
    EXPECT_EQ(textOf(get(size, "declaredBy")), "test.reflect::Part");
    // Clears the lowest bit and leaves the other flags alone, so any difference in the list comes
    // from that hiding. `hidden` then comes back in its declared place, between `cache` and
    // `weight`.
    const uint32_t withoutHiding = uint32_t(core->toInt32(flags)) & ~1u;
    EXPECT_EQ(
        members(get(traitsOf(description(construct(partClass), withoutHiding)), "variables")),
        "label:readwrite:String id:readonly:int cache:readwrite:Object hidden:readwrite:int@test:custom "
        "weight:readwrite:Number");
}

TEST_F(ReflectTest, FlagsChooseWhatTheDescriptionHolds) {
    const Atom item = construct(itemClass);
    // Without INCLUDE_TRAITS there are no traits at all.
    EXPECT_TRUE(isNullAtom(traitsOf(description(item, 0))));
    // Lists that were not asked for are null and not empty, so a caller can tell "not requested"
    // from "none found".
    const Atom onlyVariables = traitsOf(description(item, 256 | 8));
    EXPECT_TRUE(isNullAtom(get(onlyVariables, "bases")));
    EXPECT_TRUE(isNullAtom(get(onlyVariables, "metadata")));
    EXPECT_TRUE(isNullAtom(get(onlyVariables, "accessors")));
    EXPECT_TRUE(isNullAtom(get(onlyVariables, "methods")));
    EXPECT_TRUE(isNullAtom(get(atomObject(get(onlyVariables, "variables"))->getUintProperty(0), "metadata")));
    // The members of Object are hidden by HIDE_OBJECT only.
    const Atom plain = traitsOf(description(newObject(), uint32_t(core->toInt32(flags))));
    EXPECT_TRUE(isNullAtom(get(plain, "methods")));
    // The text "null" is what `members` writes for a null list, so this says that the methods of
    // Object are listed.
    EXPECT_NE(members(get(traitsOf(description(newObject(), 256 | 32)), "methods")), "null");
}

TEST_F(ReflectTest, AClassObjectIsStaticAndUseItraitsDescribesItsInstances) {
    const uint32_t all = uint32_t(core->toInt32(flags));
    // Describes the class object itself, so only its static variable `made` appears and no
    // instance variable such as `label`.
    const Atom statics = description(itemClass, all);
    EXPECT_EQ(textOf(get(statics, "name")), "test.reflect::Item");
    EXPECT_EQ(get(statics, "isStatic"), kTrueAtom);
    EXPECT_EQ(members(get(traitsOf(statics), "variables")), "made:readwrite:int");
    // The same class with 512 added is described as its instances are.
    const Atom instances = description(itemClass, 256 | 8 | 512);
    EXPECT_EQ(get(instances, "isStatic"), kFalseAtom);
    EXPECT_NE(members(get(traitsOf(instances), "variables")).find("label:readwrite:String"),
              std::string::npos);
    // With that flag the value has to be a class; an instance gives a null description and raises
    // nothing.
    EXPECT_TRUE(isNullAtom(description(construct(itemClass), 256 | 8 | 512)));
}

// ----- typed objects as JSON

// Readable public variables and getters first, in declaration order, then the dynamic
// properties; write-only, [Transient], private and namespaced members are not written.
TEST_F(ReflectTest, ATypedObjectWritesItsReadableMembersThenItsDynamicOnes) {
    const Atom item = construct(itemClass);
    set(item, "extra", text("x"));
    // `size` and `tag` come from getters and still precede `extra`, which was added at run time.
    EXPECT_EQ(stringifyText(item),
              "{\"label\":\"item\",\"id\":7,\"size\":4,\"tag\":\"tagged\",\"extra\":\"x\"}");
    // Variables come before getters even across classes: `weight` from `Part` stands ahead of the
    // getters. The 8 shows that the overriding `size` was called.
    EXPECT_EQ(stringifyText(construct(partClass)),
              "{\"label\":\"item\",\"id\":7,\"weight\":2.5,\"size\":8,\"tag\":\"tagged\"}");
    // An array as the replacer both filters and orders: the output follows the array, not the
    // declaration, and holds declared and dynamic members alike.
    EXPECT_EQ(stringifyText(item, newArray({text("size"), text("extra"), text("label")})),
              "{\"size\":4,\"extra\":\"x\",\"label\":\"item\"}");
}

// ----- JSON's callbacks

// Holders of one member each or arrays, so that the order of members does not matter.
TEST_F(ReflectTest, TheReviverRunsDepthFirstAndUndefinedDeletes) {
    const Atom result = call(json, "parse", {text("{\"a\":[1,{\"b\":2},{\"drop\":3}]}"), callback("revive")});
    // Children are visited before the value that holds them: element 0, then `b` and the object
    // around it, then `drop` and its object, then the array. The outermost value comes last, under
    // the empty key.
    EXPECT_EQ(reflecttest::callbackCalls, (std::vector<std::string>{"0=1", "b=2", "1=[object]", "drop=3",
                                                                    "2=[object]", "a=[array]", "=[object]"}));
    // `drop` is gone but its holder remains, as an empty object.
    EXPECT_EQ(stringifyText(result), "{\"a\":[1,{\"b\":2},{}]}");
}

TEST_F(ReflectTest, TheReplacerSeesEveryKeyAndUndefinedLeavesAMemberOut) {
    // This parse has no reviver, so it adds nothing to the log checked below.
    const Atom value = parse("[1,{\"secret\":2},[3]]");
    EXPECT_EQ(stringifyText(value, callback("replace")), "[1,{},[3]]");
    // The replacer works from the outside in, the reverse of the reviver: the outermost value
    // comes first under the empty key, and a holder comes before its members.
    EXPECT_EQ(reflecttest::callbackCalls,
              (std::vector<std::string>{"=[array]", "0=1", "1=[object]", "secret=2", "2=[array]", "0=3"}));
}

TEST_F(ReflectTest, ToJSONIsCalledWithTheKey) {
    const Atom inner = newObject();
    set(inner, "toJSON", callback("keyText"));
    const Atom outer = newObject();
    set(outer, "x", inner);
    // The key is the place where the value is found: a member name here, an index as text in the
    // array below, and the empty string for the outermost value.
    EXPECT_EQ(stringifyText(outer), "{\"x\":\"toJSON:x\"}");
    EXPECT_EQ(stringifyText(newArray({number(1), inner})), "[1,\"toJSON:1\"]");
    EXPECT_EQ(stringifyText(inner), "\"toJSON:\"");
}

TEST_F(ReflectTest, AnExceptionOfACallbackPassesUnchanged) {
    const Atom inner = newObject();
    set(inner, "toJSON", callback("fail"));
    const Atom outer = newObject();
    set(outer, "deep", newArray({inner}));
    // The key in the message is the index in the inner array, not `deep`: it is the nearest holder
    // that counts.
    EXPECT_EQ(raised([&] { stringify(outer); }).message, "thrown by 0");
    // As a replacer the callback already fails on the outermost value, with the empty key, before
    // the inner `toJSON` is reached.
    EXPECT_EQ(raised([&] { stringify(outer, callback("fail")); }).message, "thrown by ");
    // As a reviver it fails first on element 0, because elements are visited before their array.
    EXPECT_EQ(raised([&] { call(json, "parse", {text("[1]"), callback("fail")}); }).message, "thrown by 0");
    // The world goes on: a later call works.
    EXPECT_EQ(stringifyText(parse("[1]")), "[1]");
}

// ----- Proxy

TEST_F(ReflectTest, EachOperationCallsItsTrapWithTheNameInItsForm) {
    const Atom proxy = construct(definition("Recorder", "test.reflect"));
    ScriptObject* object = atomObject(proxy);
    const Multiname foo = publicName("foo");
    struct Case {
        // The operation answers an atom so that all cases can be compared as text; the setters
        // return nothing, so their cases give undefined.
        std::function<Atom()> operation;
        const char* call;
        const char* answer;
    };
    // The form of the key decides what a trap receives. A multiname arrives as a name object, an
    // atom key as the string itself, and an index as its digits in a string: 3 becomes '3'. The
    // lambdas capture locals by reference and must run within this test.
    const std::vector<Case> cases = {
        {[&] { return object->getMultinameProperty(&foo); }, "getProperty QName(::foo)", "got"},
        {[&] { return get(proxy, "foo"); }, "getProperty QName(::foo)", "got"},
        {[&] { return object->getAtomProperty(text("foo")); }, "getProperty 'foo'", "got"},
        {[&] { return object->getUintProperty(3); }, "getProperty '3'", "got"},
        {[&] {
             object->setMultinameProperty(&foo, number(1));
             return kUndefinedAtom;
         },
         "setProperty QName(::foo) 1", "undefined"},
        {[&] {
             object->setAtomProperty(text("foo"), number(2));
             return kUndefinedAtom;
         },
         "setProperty 'foo' 2", "undefined"},
        {[&] {
             object->setUintProperty(4, text("v"));
             return kUndefinedAtom;
         },
         "setProperty '4' 'v'", "undefined"},
        {[&] { return boolToAtom(object->hasMultinameProperty(&foo)); }, "hasProperty QName(::foo)", "true"},
        {[&] { return boolToAtom(object->hasAtomProperty(text("no"))); }, "hasProperty 'no'", "false"},
        {[&] { return boolToAtom(object->hasUintProperty(5)); }, "hasProperty '5'", "true"},
        {[&] { return boolToAtom(object->deleteMultinameProperty(&foo)); }, "deleteProperty QName(::foo)",
         "true"},
        {[&] { return boolToAtom(object->deleteAtomProperty(text("no"))); }, "deleteProperty 'no'", "false"},
        {[&] { return boolToAtom(object->delUintProperty(6)); }, "deleteProperty '6'", "true"},
        {[&] { return object->getDescendants(&foo); }, "getDescendants QName(::foo)", "descendants"},
        {[&] {
             return callName(proxy, publicName("f"), {number(1), number(2)});
         },
         "callProperty QName(::f) 1 2", "2"},
        {[&] { return object->nextValue(2); }, "nextValue 2", "20"},
        {[&] { return object->nextName(1); }, "nextName 1", "key1"},
    };
    for (const Case& each : cases) {
        // Emptied for each case, so that the log holds only the lines of one operation.
        reflecttest::proxyCalls.clear();
        const Atom answer = each.operation();
        // Comparing the whole log also rules out extra trap calls, such as a `hasProperty` before
        // a `getProperty`.
        EXPECT_EQ(reflecttest::proxyCalls, std::vector<std::string>{each.call});
        EXPECT_EQ(textOf(answer), each.answer) << each.call;
    }
}

TEST_F(ReflectTest, EnumerationAsksNextNameIndexUntilItAnswersZero) {
    const Atom proxy = construct(definition("Recorder", "test.reflect"));
    EXPECT_EQ(forInNames(proxy), (std::vector<std::string>{"key1", "key2", "key3"}));
    // Each answer is fed back as the next argument, starting with 0. The call with 3 answers 0 and
    // ends the loop, so there are four index calls for three names. No `nextValue` appears, since
    // only names are asked for.
    EXPECT_EQ(reflecttest::proxyCalls,
              (std::vector<std::string>{"nextNameIndex 0", "nextName 1", "nextNameIndex 1", "nextName 2",
                                        "nextNameIndex 2", "nextName 3", "nextNameIndex 3"}));
}

TEST_F(ReflectTest, IsAttributeIsFalseForAnythingButAnAttributeName) {
    const Atom proxy = construct(definition("Recorder", "test.reflect"));
    // The text "@a" looks like an attribute but is only a string. The call uses the proxy
    // namespace because a public name, like `f` above, goes to the `callProperty` trap.
    for (Atom value : {text("@a"), kNullObjectAtom, newObject()})
        EXPECT_EQ(callName(proxy, proxyName("isAttribute"), {value}), kFalseAtom);
}

TEST_F(ReflectTest, AProxyThatOverridesNothingRaisesEachBaseError) {
    const Atom proxy = construct(definition("Bare", "test.reflect"));
    ScriptObject* object = atomObject(proxy);
    const Multiname foo = publicName("foo");
    struct Case {
        // Returns nothing, unlike the table before: each operation is expected to raise, so only
        // the error matters.
        std::function<void()> operation;
        int32_t errorId;
    };
    // Each trap is reached through one form of access, as all forms for an operation lead to the
    // same trap.
    const std::vector<Case> cases = {
        {[&] { get(proxy, "foo"); }, ErrorId::ProxyGetPropertyNotImplemented},
        {[&] { object->setAtomProperty(text("foo"), number(1)); }, ErrorId::ProxySetPropertyNotImplemented},
        {[&] { callName(proxy, publicName("f"), {}); }, ErrorId::ProxyCallPropertyNotImplemented},
        {[&] { object->hasUintProperty(1); }, ErrorId::ProxyHasPropertyNotImplemented},
        {[&] { object->deleteMultinameProperty(&foo); }, ErrorId::ProxyDeletePropertyNotImplemented},
        {[&] { object->getDescendants(&foo); }, ErrorId::ProxyGetDescendantsNotImplemented},
        {[&] { object->nextNameIndex(0); }, ErrorId::ProxyNextNameIndexNotImplemented},
        {[&] { object->nextName(1); }, ErrorId::ProxyNextNameNotImplemented},
        {[&] { object->nextValue(1); }, ErrorId::ProxyNextValueNotImplemented},
    };
    for (const Case& each : cases) {
        const Raised error = raised(each.operation);
        EXPECT_EQ(error.errorId, each.errorId);
        // The nine errors differ by id but share one class.
        EXPECT_EQ(error.classId, Toplevel::kIllegalOperationErrorClass) << each.errorId;
    }
    // A Proxy constructed directly, with no subclass, raises the same error as `Bare`.
    const Atom plain = construct(definition("Proxy", "vantor.utils"));
    EXPECT_EQ(raised([&] { get(plain, "x"); }).errorId, ErrorId::ProxyGetPropertyNotImplemented);
}

}  // namespace
}  // namespace Quenvar
