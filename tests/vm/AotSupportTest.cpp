// The helpers of compiled code: conversions and comparisons at their edges, property
// access and calls through a resolved type, dictionary keys, the errors the helpers
// raise themselves, and the lookups of pools, pool strings and types.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "HoleCode.h"
#include "tests/support/TestNumbers.h"
#include "tests/vm/AotTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/core/Multiname.h"
#include "vm/exec/AotPropertySites.h"
#include "vm/runtime/ScopeTypeChain.h"

namespace Quenvar {
namespace {

namespace A = abcblock::Aot;
namespace M = abcblock::Aot::test_aot_Target::instance::method;

// A dictionary that holds one entry under the identity of its key.
class OneEntryDictionary : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    // Both fields are emptied through the same barrier calls that the other methods use to change
    // them, never by plain assignment.
    ~OneEntryDictionary() override {
        AvmCore::atomWriteBarrierClear(&m_key);
        AvmCore::atomWriteBarrierClear(&m_value);
    }
    // The base class knows nothing of the two atoms, so they are traced here. Otherwise the
    // collector could miss a key or value held by this object alone.
    bool gcTrace(Zunder::GC* gc, size_t cursor) override {
        ScriptObject::gcTrace(gc, cursor);
        gc->traceAtom(m_key);
        gc->traceAtom(m_value);
        return false;
    }
    // Keys match by atom identity, not by text. Testing m_key first keeps a name of 0 from
    // matching the empty entry.
    Atom getAtomProperty(Atom name) override { return m_key && name == m_key ? m_value : kUndefinedAtom; }
    // There is room for one entry, so storing under a second key replaces the first key together
    // with its value.
    void setAtomProperty(Atom name, Atom value) override {
        Zunder::GC* gc = Zunder::GC::gcOf(this);
        AvmCore::atomWriteBarrier(gc, this, &m_key, name);
        AvmCore::atomWriteBarrier(gc, this, &m_value, value);
    }
    // A key that is not the stored one leaves the entry alone and reports false.
    bool deleteAtomProperty(Atom name) override {
        if (!m_key || name != m_key) return false;
        AvmCore::atomWriteBarrierClear(&m_key);
        AvmCore::atomWriteBarrierClear(&m_value);
        return true;
    }

private:
    // Zero marks the dictionary as empty.
    Atom m_key = 0;
    Atom m_value = 0;
};

// Gives the helpers the frame they expect as their first argument, that of the compiled method
// `pair`, as if it were running.
class AotSupportTest : public AotTest {
protected:
    // The base comes first, because the scope is built from the core and the environment it
    // provides.
    void SetUp() override {
        AotTest::SetUp();
        scope.emplace(core, aotEnv(M::pair));
        frame = scope->frame();
    }
    // The reverse order of SetUp: the method's frame must be gone before the base takes down the
    // core it belongs to.
    void TearDown() override {
        scope.reset();
        AotTest::TearDown();
    }

    // Resolves an index of the Aot block's name table to a name held by value, so a test can pass
    // its address for as long as the local lives.
    Multiname poolName(uint32_t index) {
        Multiname name;
        aot->qualifiedNameAt(index, name, toplevel);
        return name;
    }

    // Optional because the scope can be built only after the base SetUp and must end before the
    // base TearDown.
    std::optional<MethodFrameScope> scope;
    MethodFrame* frame = nullptr;
};

// ----- conversions

TEST_F(AotSupportTest, UnboxingNumberAtomsTakesLow32BitsOfIntegersAndSaturatesDoubles) {
    struct Case {
        Atom value;
        int32_t asInt;
        uint32_t asUint;
        double asNumber;
    };
    // Integer atoms keep their low 32 bits: 2^32 + 7 gives 7, and -5 read as unsigned is 2^32 - 5
    // = 4294967291. Doubles lose their fraction and are then clamped: 3.9 gives 3, -3.9 gives -3
    // as int but 0 as uint, and 1e10 gives the largest value of either type.
    const Case cases[] = {
        {intToAtom(-5), -5, 4294967291u, -5},
        {integerToAtom((int64_t(1) << 32) + 7), 7, 7, 4294967303.0},
        {number(3.9), 3, 3, 3.9},
        {number(-3.9), -3, 0, -3.9},
        {number(1e10), INT32_MAX, UINT32_MAX, 1e10},
        {number(-1e10), INT32_MIN, 0, -1e10},
        {number(4294967295.5), INT32_MAX, UINT32_MAX, 4294967295.5},
        {number(-kInfinity), INT32_MIN, 0, -kInfinity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asNumber);
        EXPECT_EQ(aotUnboxInt(frame, c.value), c.asInt);
        EXPECT_EQ(aotUnboxUint(frame, c.value), c.asUint);
        EXPECT_EQ(aotUnboxNumber(frame, c.value), c.asNumber);
    }
    // NaN stands outside the table because it is unequal to itself, so the asNumber comparison
    // would fail.
    EXPECT_EQ(aotUnboxInt(frame, number(kNaN)), 0);
    EXPECT_EQ(aotUnboxUint(frame, number(kNaN)), 0u);
    for (Atom nullForm : {Atom(0), kNullObjectAtom, kNullStringAtom, kNullNamespaceAtom})
        EXPECT_EQ(aotUnboxInt(frame, nullForm), 0) << nullForm;
}

// The int form works modulo 2^32: 4294967297 is 2^32 + 1 and gives 1, 2^31 gives INT32_MIN, and
// 4294967295.7 is cut to 2^32 - 1, which reads as -1. The uint form clamps instead, so 4294967296
// gives UINT32_MAX and not 0. Note that aotUnboxInt, for doubles, clamps too, so the two int
// conversions are not interchangeable.
TEST_F(AotSupportTest, DoubleToIntWrapsWhileDoubleToUintTruncSaturates) {
    struct Case {
        double value;
        int32_t toInt;
        uint32_t toUintTrunc;
    };
    for (const Case& c :
         {Case{4294967297.0, 1, UINT32_MAX}, Case{-1.5, -1, 0}, Case{2147483648.0, INT32_MIN, 2147483648u},
          Case{4294967295.7, -1, UINT32_MAX}, Case{4294967296.0, 0, UINT32_MAX}, Case{3.99, 3, 3},
          Case{-0.0, 0, 0}, Case{kNaN, 0, 0}, Case{kInfinity, 0, UINT32_MAX}, Case{-kInfinity, 0, 0}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(aotDoubleToInt(c.value), c.toInt);
        EXPECT_EQ(aotDoubleToUintTrunc(frame, c.value), c.toUintTrunc);
    }
    // NaN and zero of either sign are false, while any tiny value that is not zero, such as
    // 1e-300, is true.
    EXPECT_FALSE(aotDoubleToBoolean(frame, kNaN));
    EXPECT_FALSE(aotDoubleToBoolean(frame, -0.0));
    EXPECT_TRUE(aotDoubleToBoolean(frame, 1e-300));
    EXPECT_EQ(aotModulo(-5.5, 2), -1.5) << "the remainder takes the dividend's sign";
    EXPECT_TRUE(std::isnan(aotModulo(1, 0)));
}

TEST_F(AotSupportTest, BoxingAndSmallConversions) {
    EXPECT_EQ(aotUintToAtom(frame, UINT32_MAX), uintToAtom(UINT32_MAX));
    EXPECT_EQ(aotDoubleToAtom(core, 7.0), intToAtom(7)) << "an integral double becomes an integer atom";
    EXPECT_TRUE(isDoubleAtom(aotDoubleToAtom(core, 0.5)));
    EXPECT_EQ(aotUndefinedToNull(frame, kUndefinedAtom), kNullObjectAtom);
    // Undefined is what gets replaced. Another kind of null, here the null string, passes through
    // unchanged.
    EXPECT_EQ(aotUndefinedToNull(frame, kNullStringAtom), kNullStringAtom);
    EXPECT_TRUE(aotAtomIsTrue(frame, kTrueAtom));
    // This helper tests for the true atom itself and does not convert, so the integer 1 does not
    // count as true.
    EXPECT_FALSE(aotAtomIsTrue(frame, intToAtom(1)));
    ScriptObject* target = newTarget();
    EXPECT_EQ(aotAtomToPointer(frame, target->toAtom()), target);
    // Coercing keeps null as a null pointer, while converting, on the next line, yields the four
    // letters "null". Mixing them up would turn missing strings into text.
    EXPECT_EQ(aotCoerceToString(frame, kNullObjectAtom), nullptr);
    EXPECT_EQ(textOf(aotConvertToString(frame, kNullObjectAtom)), "null");
    EXPECT_EQ(aotToNamespace(frame, kUndefinedAtom), nullptr);
    EXPECT_EQ(aotToNamespace(frame, namespaceToAtom(publicNs())), publicNs());
    EXPECT_EQ(aotTraitsOf(frame, target->toAtom()), targetType());
    // Values that are not script objects have a type as well, so a string atom answers with the
    // builtin String type.
    EXPECT_EQ(aotTraitsOf(frame, text("s")), builtin(kBuiltinTypeString));
}

// Neither comparison may be computed as the negation of the opposite one, since with NaN both must
// be false. Undefined against 0 behaves the same way, because undefined converts to NaN.
TEST_F(AotSupportTest, ComparisonsWithNaNAreFalseBothWays) {
    struct Case {
        Atom a;
        Atom b;
        bool lessEquals;
        bool greaterEquals;
    };
    for (const Case& c :
         {Case{intToAtom(1), intToAtom(2), true, false}, Case{intToAtom(2), number(2.0), true, true},
          Case{number(3.5), intToAtom(2), false, true}, Case{number(kNaN), intToAtom(1), false, false},
          Case{intToAtom(1), number(kNaN), false, false}, Case{text("a"), text("b"), true, false},
          Case{kUndefinedAtom, intToAtom(0), false, false}}) {
        SCOPED_TRACE(testing::Message() << textOfAtom(c.a) << " " << textOfAtom(c.b));
        EXPECT_EQ(aotLessEquals(frame, c.a, c.b), c.lessEquals);
        EXPECT_EQ(aotGreaterEquals(frame, c.a, c.b), c.greaterEquals);
    }
    EXPECT_TRUE(aotEquals(frame, intToAtom(1), number(1.0)));
    EXPECT_TRUE(aotEquals(frame, kNullObjectAtom, kUndefinedAtom));
    EXPECT_FALSE(aotStrictEquals(frame, kNullObjectAtom, kUndefinedAtom));
    // One string is interned and the other newly made, so equality has to come from the characters
    // and not from the pointers.
    EXPECT_TRUE(aotStringEquals(frame, interned("ab"), core->newStringLatin1("ab")));
    EXPECT_EQ(textOf(aotConcatStrings(frame, interned("ab"), interned("cd"))), "abcd");
}

// ----- properties and calls through a resolved type

TEST_F(AotSupportTest, PropertiesAndCallsGoThroughTheBindingsOfTheReceiversType) {
    ScriptObject* target = newTarget();
    const Multiname count = poolName(A::multinames::count_api660);
    aotSetProperty(frame, &count, target->toAtom(), intToAtom(9));
    // Reading the slot directly shows that the write by name reached the declared slot and not a
    // dynamic property.
    EXPECT_EQ(target->getSlotAtom(A::test_aot_Target::instance::slot::count), intToAtom(9));
    EXPECT_EQ(aotGetProperty(frame, &count, target->toAtom()), intToAtom(9));
    aotInitProperty(frame, &count, target->toAtom(), number(4.0));
    EXPECT_EQ(aotGetProperty(frame, &count, target->toAtom()), intToAtom(4)) << "the slot keeps its int type";

    // A call through a name finds the function and calls it with the object as receiver.
    ScriptObject* bag = newObject(newType("Bag", objectType, kDynamicType));
    TestFunction* function = newFunction(intToAtom(23));
    bag->setAtomProperty(name("f"), function->toAtom());
    const Multiname f(publicNs(), interned("f"));
    // The receiver is the first element and is included in the count, so a count of 2 means one
    // real argument.
    Atom args[] = {bag->toAtom(), intToAtom(2)};
    EXPECT_EQ(aotCallProperty(frame, &f, 2, args), intToAtom(23));
    EXPECT_EQ(function->receiver(), bag->toAtom());
    // A direct call follows the same layout: the lone element is the receiver, and the function
    // gets no arguments.
    Atom direct[] = {target->toAtom()};
    EXPECT_EQ(aotCallFunction(frame, function->toAtom(), 1, direct), intToAtom(23));
    EXPECT_EQ(function->receiver(), target->toAtom());

    // The dispatch index is looked up in the type of the receiver, so a receiver without a type
    // has to raise an error: 1009 for null and 1010 for undefined.
    MethodEnv* env = aotMethodEnvOf(frame, A::test_aot_Target::instance::dispatch::pair, target->toAtom());
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->method(), aotMethod(M::pair));
    const uint32_t pair = A::test_aot_Target::instance::dispatch::pair;
    EXPECT_EQ(raised([&] { aotMethodEnvOf(frame, pair, kNullObjectAtom); }).errorId, 1009);
    EXPECT_EQ(raised([&] { aotMethodEnvOf(frame, pair, kUndefinedAtom); }).errorId, 1010);
}

// -1 and 1.5 cannot be integer keys, so they are looked up as the names "-1" and "1.5". The double
// 2.0 is integral and finds the value stored under the uint key 2.
TEST_F(AotSupportTest, IndexesOfObjectsThatAreNoIndexReadByTheirDecimalName) {
    Traits* dynamicType = newType("Bag", objectType, kDynamicType);
    ScriptObject* bag = newObject(dynamicType);
    bag->setAtomProperty(name("-1"), intToAtom(11));
    bag->setAtomProperty(name("1.5"), intToAtom(15));
    bag->setUintProperty(2, intToAtom(2));
    EXPECT_EQ(aotGetIntPropertyOfObject(frame, -1, bag), intToAtom(11));
    EXPECT_EQ(aotGetDoublePropertyOfObject(frame, 1.5, bag), intToAtom(15));
    EXPECT_EQ(aotGetDoublePropertyOfObject(frame, 2.0, bag), intToAtom(2));
    EXPECT_EQ(aotGetUintPropertyOfObject(frame, 2, bag), intToAtom(2));
    aotSetIntPropertyOfObject(frame, -7, bag, kTrueAtom);
    EXPECT_EQ(bag->getAtomProperty(name("-7")), kTrueAtom);
}

TEST_F(AotSupportTest, ALateNameOnAnOrdinaryObjectIsItsText) {
    Traits* dynamicType = newType("Bag", objectType, kDynamicType);
    ScriptObject* bag = newObject(dynamicType);
    // The name inside is null and marked as a runtime name, so the text comes from the atom passed
    // with the access.
    Multiname late(core->publicNamespaces, nullptr);
    late.setRuntimeName(true);
    // Stored under the integer 5, then read and deleted under the text "5": both forms must reach
    // one entry, and the last read by integer finds it gone.
    aotSetPropertyLate(frame, &late, intToAtom(5), bag->toAtom(), intToAtom(50));
    EXPECT_EQ(aotGetPropertyLate(frame, &late, text("5"), bag->toAtom()), intToAtom(50));
    EXPECT_TRUE(aotDeletePropertyLate(frame, &late, text("5"), bag->toAtom()));
    EXPECT_EQ(aotGetPropertyLate(frame, &late, intToAtom(5), bag->toAtom()), kUndefinedAtom);
}

TEST_F(AotSupportTest, ADictionaryKeepsObjectKeysApartFromTheirText) {
    Traits* dictionaryType =
        newType("Dictionary", objectType, kDynamicType | kDictionaryType, {}, sizeof(OneEntryDictionary));
    VTable* vtable = vtableOf(dictionaryType);
    // The extra size is what the type needs beyond the C++ object. The type was declared with the
    // size of OneEntryDictionary, so the difference cannot fall below zero.
    ScriptObject* dictionary = keep(new (gc, dictionaryType->totalSize() - sizeof(OneEntryDictionary))
                                        OneEntryDictionary(vtable, nullptr));
    ScriptObject* key = newObject(objectType);
    ScriptObject* twin = newObject(objectType);  // the same text as `key`
    Multiname late(core->publicNamespaces, nullptr);
    late.setRuntimeName(true);
    aotSetPropertyLate(frame, &late, key->toAtom(), dictionary->toAtom(), intToAtom(1));
    EXPECT_EQ(aotGetPropertyLate(frame, &late, key->toAtom(), dictionary->toAtom()), intToAtom(1));
    // If the helper turned keys into text, the twin would find the value stored under `key`.
    // Getting undefined shows that the object itself was passed on as the key.
    EXPECT_EQ(aotGetPropertyLate(frame, &late, twin->toAtom(), dictionary->toAtom()), kUndefinedAtom);
    EXPECT_TRUE(aotDeletePropertyLate(frame, &late, key->toAtom(), dictionary->toAtom()));
    EXPECT_EQ(aotGetPropertyLate(frame, &late, key->toAtom(), dictionary->toAtom()), kUndefinedAtom);
}

// ----- property sites

class AotPropertySiteTest : public AotSupportTest {
protected:
    // A resolved dynamic type over Object, of the kind a site remembers, with room for a
    // one-entry dictionary's fields before its table.
    Traits* dynamicType(const char* typeName) {
        // Ordinary objects of this type do not need the extra room, but it lets a
        // OneEntryDictionary share one type and vtable with them.
        Traits* type = newType(typeName, objectType, kDynamicType, {}, sizeof(OneEntryDictionary));
        type->setFlag(Traits::kResolved, true);
        return type;
    }
    // The record of a name of the Aot block, in an environment of `pair` running in a
    // block environment of that block.
    PropertySite* site(uint32_t multinameIndex) {
        // A new block environment and method environment are made on each call, so the returned
        // site has not yet met any object.
        MethodEnv* env = aotEnv(M::pair);
        AbcEnv* block = keep(AbcEnv::create(gc, aot, nullptr));
        ScopeChain* scope = keep(ScopeChain::create(gc, env->vtable(), block, nullptr, nullptr, nullptr));
        return aotPropertySite(keep(new (gc) MethodEnv(env->method(), scope)), multinameIndex);
    }
};

// One site meets objects of one type and of others in turn: each read and write gives
// what the full lookup gives, whether the site remembers the object's type or not.
TEST_F(AotPropertySiteTest, ASiteAnswersAsTheFullLookupWhicheverObjectItMeets) {
    PropertySite* width = site(A::multinames::width);
    Traits* bagType = dynamicType("Bag");
    VTable* bagVTable = vtableOf(bagType);
    ScriptObject* prototype = newObject(objectType);
    prototype->setAtomProperty(name("width"), intToAtom(7));
    // Both share a vtable and a prototype but have tables of their own. A site that remembered the
    // object and not its type would mix them up.
    ScriptObject* bag = keep(makeObject(bagVTable, prototype));
    ScriptObject* twin = keep(makeObject(bagVTable, prototype));
    ScriptObject* other = newObject(dynamicType("Other"), prototype);
    // Of the same type as `bag`, but its own C++ class keeps the name apart from the table.
    auto* shadow = keep(new (gc, bagType->totalSize() - sizeof(OneEntryDictionary))
                            OneEntryDictionary(bagVTable, prototype));
    // The 99 goes straight into the table, which this class's own getter never consults. A site
    // that trusted the type alone and read the table would return 99 instead of 3.
    shadow->getTable()->add(name("width"), intToAtom(99));
    shadow->setAtomProperty(name("width"), intToAtom(3));

    auto get = [&](ScriptObject* object) { return aotGetProperty(frame, width, object->toAtom()); };
    auto set = [&](ScriptObject* object, Atom value) {
        aotSetProperty(frame, width, object->toAtom(), value);
    };
    struct Step {
        const char* what;
        std::function<Atom()> run;
        Atom expected;
    };
    // The order matters, as each step starts from what the earlier ones left in the site and the
    // objects. The bag first inherits 7, then holds 1, then a stored undefined, which is why the
    // later steps expect undefined from it and not 7 again.
    const Step steps[] = {
        {"a name the object lacks is its delegate's", [&] { return get(bag); }, intToAtom(7)},
        {"again, once the site knows the type", [&] { return get(bag); }, intToAtom(7)},
        {"an own value hides the delegate's",
         [&] {
             set(bag, intToAtom(1));
             return get(bag);
         },
         intToAtom(1)},
        {"so does a stored undefined",
         [&] {
             set(bag, kUndefinedAtom);
             return get(bag);
         },
         kUndefinedAtom},
        {"an object of the same type has its own table", [&] { return get(twin); }, intToAtom(7)},
        {"a C++ class of its own answers for itself", [&] { return get(shadow); }, intToAtom(3)},
        {"and stores for itself",
         [&] {
             set(shadow, intToAtom(4));
             return shadow->getAtomProperty(name("width"));
         },
         intToAtom(4)},
        {"its table is left alone", [&] { return shadow->getTable()->get(name("width")); }, intToAtom(99)},
        {"another type",
         [&] {
             set(other, intToAtom(2));
             return get(other);
         },
         intToAtom(2)},
        {"the first type after it", [&] { return get(bag); }, kUndefinedAtom},
        {"what the site stored is the object's own", [&] { return bag->getAtomProperty(name("width")); },
         kUndefinedAtom},
    };
    for (const Step& step : steps) EXPECT_EQ(step.run(), step.expected) << step.what;

    // The same site now meets receivers that fail: reading a missing name on a sealed object
    // raises 1069, and writing it raises 1056.
    ScriptObject* sealed = newObject(newType("Sealed", objectType, kSealed));
    EXPECT_EQ(raised([&] { get(sealed); }).errorId, 1069);
    EXPECT_EQ(raised([&] { set(sealed, intToAtom(1)); }).errorId, 1056);
    EXPECT_EQ(raised([&] { aotGetProperty(frame, width, intToAtom(1)); }).errorId, 1069)
        << "no prototype has it";
    EXPECT_EQ(get(twin), intToAtom(7)) << "an error leaves the site as it was";
}

// A name that is an index below 2^28 is the integer key, as the uint forms store it.
TEST_F(AotPropertySiteTest, AnIndexNameIsTheIntegerKey) {
    PropertySite* five = site(A::multinames::n5);
    ScriptObject* bag = newObject(dynamicType("Bag"));
    bag->setUintProperty(5, intToAtom(50));
    EXPECT_EQ(aotGetProperty(frame, five, bag->toAtom()), intToAtom(50));
    aotSetProperty(frame, five, bag->toAtom(), intToAtom(51));
    EXPECT_EQ(aotGetProperty(frame, five, bag->toAtom()), intToAtom(51));
    EXPECT_EQ(bag->getUintProperty(5), intToAtom(51));
    // "05" is not how the number 5 is written, so it remains an ordinary name and does not reach
    // the entry at key 5.
    EXPECT_EQ(bag->getAtomProperty(name("05")), kUndefinedAtom);
}

// ----- errors the helpers raise

TEST_F(AotSupportTest, ValuesOfTheWrongKindRaiseTheHelpersErrors) {
    // A valid name, so that the errors below come from the receiver or the namespace operand and
    // not from the name.
    const Multiname pair = poolName(A::multinames::pair_api660);
    Atom args[] = {kNullObjectAtom};
    struct Case {
        const char* what;
        std::function<void()> body;
        int classId;
        int32_t errorId;
    };
    // Each entry gives a helper an operand of a kind it cannot use. Calling a value that is no
    // function raises 1006, and constructing from one raises 1007. The last two entries use the
    // same helper, which picks 1010 for undefined and 1009 for null by looking at the value.
    const Case cases[] = {
        {"call of a number", [&] { aotCallFunction(frame, intToAtom(3), 1, args); },
         Toplevel::kTypeErrorClass, 1006},
        {"new of a string", [&] { aotConstruct(frame, text("f"), 1, args); }, Toplevel::kTypeErrorClass,
         1007},
        {"type application to a number",
         [&] {
             // The first element is the type being applied and the second its argument, and the
             // count of 2 covers both. The error comes from the first being a number.
             Atom factory[] = {intToAtom(1), kNullObjectAtom};
             aotApplyType(frame, 2, factory);
         },
         Toplevel::kTypeErrorClass, 1127},
        {"runtime namespace that is a string",
         [&] { aotGetPropertyRuntimeNs(frame, &pair, text("ns"), kNullObjectAtom); },
         Toplevel::kTypeErrorClass, 1080},
        {"namespace from an int", [&] { aotToNamespace(frame, intToAtom(1)); }, Toplevel::kTypeErrorClass,
         1034},
        {"descendants of an int", [&] { aotGetDescendants(frame, &pair, intToAtom(1)); },
         Toplevel::kTypeErrorClass, 1016},
        {"null reference", [&] { aotThrowNullReferenceError(aotEnv(M::pair)); }, Toplevel::kTypeErrorClass,
         1009},
        {"undefined value", [&] { aotThrowNullOrUndefinedError(aotEnv(M::pair), kUndefinedAtom); },
         Toplevel::kTypeErrorClass, 1010},
        {"null value", [&] { aotThrowNullOrUndefinedError(aotEnv(M::pair), kNullObjectAtom); },
         Toplevel::kTypeErrorClass, 1009},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Raised error = raised(c.body);
        EXPECT_EQ(error.classId, c.classId);
        EXPECT_EQ(error.errorId, c.errorId);
    }
}

// ----- lookups

TEST_F(AotSupportTest, PoolsStringsAndTypesAreFoundFromCompiledCode) {
    // The search starts from the pool of another block, glue, and finds the Aot pool by the
    // address of its block record. A block that is not loaded gives null and no error.
    EXPECT_EQ(aotPoolForBlock(glue, &A::record), aot);
    EXPECT_EQ(aotPoolForBlock(aot, &abcblock::Hole::record), nullptr) << "a block this core never loaded";

    // Index 0 is the core's shared empty string, the same pointer and not just an equal text.
    EXPECT_EQ(aotGetPoolString(aot, 0), core->emptyString);
    EXPECT_EQ(textOf(aotGetPoolString(aot, A::strings::pair)), "pair");

    // Name index 0 stands for the untyped case and resolves to Object.
    AotTypeResolution objectResolution{nullptr, 0};
    EXPECT_EQ(aotResolveTypeTraits(aotEnv(M::pair), &objectResolution), builtin(kBuiltinTypeObject));
    // The cache starts out null, so this call has to resolve the name and fill it in.
    AotTypeResolution targetResolution{nullptr, A::multinames::test_aot_Target_api660};
    EXPECT_EQ(aotResolveTypeTraits(aotEnv(M::pair), &targetResolution), targetType());
    EXPECT_EQ(targetResolution.cached, targetType()) << "the frame's record caches the type";
}

// ----- closures

class AotClosureTest : public AotSupportTest {
protected:
    // Making a closure needs the builtin classes Object and Function, so both are registered after
    // the base has set up the toplevel. The Function prototype is kept for comparison with the
    // delegate of the new closure.
    void SetUp() override {
        AotSupportTest::SetUp();
        registerClass(Toplevel::kObjectClass, objectType, newObject(objectType));
        functionPrototype = newObject(objectType);
        registerClass(kFunctionClassId,
                      newType("Function", objectType, kDynamicType, {}, sizeof(FunctionObject)),
                      functionPrototype);
    }
    // Links a class object to its instance type twice, through the traits and through the ivtable
    // of the class vtable. The closure test reads the Function type back through that ivtable, so
    // leaving it out would break the lookup.
    void registerClass(int classId, Traits* instanceType, ScriptObject* prototype) {
        Traits* classType = newType("Class$", nullptr, kSealed, {}, sizeof(ClassClosure), Traits::kClassRole);
        classType->setInstanceTraits(instanceType);
        VTable* classVTable = vtableOf(classType);
        classVTable->setIvtable(vtableOf(instanceType));
        auto* classObject = keep(new (gc, 0) ClassClosure(classVTable));
        classObject->setPrototypePtr(prototype);
        toplevel->setBuiltinClass(classId, classObject);
    }

    // The slot of Function among the toplevel's builtin classes. The closure test asks for the
    // same slot by its number, so the two must agree.
    static constexpr int kFunctionClassId = 2;
    ScriptObject* functionPrototype = nullptr;
};

TEST_F(AotClosureTest, AFunctionWithItsScopeTypesIsMadeAtOnceAndAMethodCannotBecomeOne) {
    namespace CT = abcblock::Calls::test_calls_Target;
    MethodEnv* outer = envOf(callsMethod(CT::instance::method::outer));
    Traits* target = outer->method()->declaringTraits();
    MethodInfo* inner = callsMethod(CT::closure::outer_inner);
    Traits* const capturedTypes[] = {target, target, nullptr};
    Traits* functionType = toplevel->builtinClass(2)->asClassClosure()->ivtable()->traits();
    ScopeTypeChain* chain = keep(ScopeTypeChain::createExplicit(gc, functionType, capturedTypes));
    // Gives `inner` its scope types beforehand, so that aotNewFunction finds them present and must
    // not replace them.
    inner->makeIntoPrototypeFunction(toplevel, chain);
    const Atom receiver = instanceOf(target)->toAtom();
    Traits* const scopeTypes[] = {target};
    // Runs parallel to scopeTypes: one scope object and its type, matching the count of 1 passed
    // to the helper.
    Atom scopes[] = {receiver};

    auto* closure = static_cast<FunctionObject*>(
        atomObject(aotNewFunction(outer, CT::closure::outer_inner, scopeTypes, 0, 1, scopes)));
    // A function object inherits from the prototype registered for the Function class in SetUp.
    EXPECT_EQ(closure->getDelegate(), functionPrototype);
    ASSERT_NE(closure->getCallMethodEnv(), nullptr);
    EXPECT_EQ(closure->getCallMethodEnv()->method(), inner);
    // The receiver passed as a scope value must end up in the closure's own scope chain, where its
    // code will find it after the outer call has returned.
    EXPECT_EQ(closure->getCallMethodEnv()->scope()->getScope(0), receiver);
    EXPECT_EQ(inner->declaringScope(), chain) << "a method with scope types keeps them";

    // `plain` is an instance method, unlike `inner`, which is listed among the closures of the
    // class. The same arguments that succeeded above therefore raise an error here.
    const Raised error =
        raised([&] { aotNewFunction(outer, CT::instance::method::plain, scopeTypes, 0, 1, scopes); });
    EXPECT_EQ(error.errorId, 1107) << "a method bound to a type cannot become a function";
}

}  // namespace
}  // namespace Quenvar
