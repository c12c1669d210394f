#include "vm/core/Atom.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "tests/support/TestNumbers.h"
#include "tests/vm/StringTestSupport.h"
#include "vm/core/AtomObjectModel.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/exec/RuntimeOperations.h"

namespace Quenvar {
namespace {

constexpr int64_t kTwo53 = int64_t(1) << 53;

// ----- encoding (no core needed)

TEST(AtomEncoding, TagTestsOfEveryKindOfWord) {
    struct Case {
        Atom atom;
        uint32_t tag;
        bool null, nullOrUndefined, pointer, counted;
    };
    const Atom pointer = 0x1000;
    for (const Case& c : {
             Case{0, kAtomTagNone, true, true, false, false},
             Case{kNullObjectAtom, kAtomTagNone, true, true, true, false},
             Case{kNullStringAtom, kAtomTagNone, true, true, true, false},
             Case{kNullNamespaceAtom, kAtomTagNone, true, true, true, false},
             Case{kUndefinedAtom, kAtomTagUndefined, false, true, false, false},
             Case{kFalseAtom, kAtomTagBoolean, false, false, false, false},
             Case{kTrueAtom, kAtomTagBoolean, false, false, false, false},
             Case{kIntegerZeroAtom, kAtomTagInteger, false, false, false, false},
             Case{pointer | kAtomTagObject, kAtomTagObject, false, false, true, true},
             Case{pointer | kAtomTagString, kAtomTagString, false, false, true, true},
             Case{pointer | kAtomTagNamespace, kAtomTagNamespace, false, false, true, true},
             Case{pointer | kAtomTagDouble, kAtomTagDouble, false, false, true, false},
         }) {
        EXPECT_EQ(atomTag(c.atom), c.tag) << c.atom;
        EXPECT_EQ(isNullAtom(c.atom), c.null) << c.atom;
        EXPECT_EQ(isNullOrUndefinedAtom(c.atom), c.nullOrUndefined) << c.atom;
        EXPECT_EQ(isPointerAtom(c.atom), c.pointer) << c.atom;
        EXPECT_EQ(isCountedAtom(c.atom), c.counted) << c.atom;
    }
    EXPECT_EQ(kTrueAtom, Atom(13));
    EXPECT_FALSE(isObjectAtom(kNullObjectAtom));
    EXPECT_FALSE(isStringAtom(kNullStringAtom));
    EXPECT_TRUE(isObjectAtom(pointer | kAtomTagObject));
    EXPECT_EQ(atomPtr(pointer | kAtomTagNamespace), reinterpret_cast<void*>(pointer));
}

TEST(AtomEncoding, IntegerBoxingKeepsTheFullPayload) {
    struct Case {
        Atom atom;
        int64_t payload;
    };
    for (const Case& c : {
             Case{intToAtom(0), 0},
             Case{intToAtom(-1), -1},
             Case{intToAtom(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max()},
             Case{intToAtom(std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min()},
             Case{uintToAtom(0xFFFFFFFFu), 0xFFFFFFFFll},
             Case{uintToAtom(0x80000000u), 0x80000000ll},
             Case{integerToAtom(kIntegerAtomMax), kTwo53 - 1},
             Case{integerToAtom(kIntegerAtomMin), -kTwo53},
         }) {
        EXPECT_TRUE(isIntegerAtom(c.atom)) << c.payload;
        EXPECT_EQ(atomInteger(c.atom), c.payload);
    }
    EXPECT_EQ(intToAtom(1), Atom(14));
    EXPECT_EQ(intToAtom(-1), Atom(-2));
    EXPECT_TRUE(fitsIntegerAtom(kTwo53 - 1));
    EXPECT_TRUE(fitsIntegerAtom(-kTwo53));
    EXPECT_FALSE(fitsIntegerAtom(kTwo53));
    EXPECT_FALSE(fitsIntegerAtom(-kTwo53 - 1));
}

TEST(AtomEncoding, TypeBitsOfEachTag) {
    auto isA = [](uint32_t tag, uint32_t code) { return ((atomTypeBits[tag] >> code) & 1) != 0; };
    EXPECT_TRUE(isA(kAtomTagNone, kBuiltinTypeNull));
    EXPECT_FALSE(isA(kAtomTagNone, kBuiltinTypeObject));
    EXPECT_TRUE(isA(kAtomTagString, kBuiltinTypeString));
    EXPECT_TRUE(isA(kAtomTagNamespace, kBuiltinTypeNamespace));
    EXPECT_TRUE(isA(kAtomTagUndefined, kBuiltinTypeVoid));
    EXPECT_FALSE(isA(kAtomTagUndefined, kBuiltinTypeObject));
    EXPECT_TRUE(isA(kAtomTagBoolean, kBuiltinTypeBoolean));
    for (uint32_t tag : {kAtomTagInteger, kAtomTagDouble}) {
        EXPECT_TRUE(isA(tag, kBuiltinTypeNumber));
        EXPECT_FALSE(isA(tag, kBuiltinTypeInt));
    }
    for (uint32_t tag = kAtomTagObject; tag <= kAtomTagDouble; ++tag)
        EXPECT_EQ(isA(tag, kBuiltinTypeObject), tag != kAtomTagUndefined) << tag;
}

// ----- the core's operations over a stand-in object model

// A type: its builtin code and its base type.
struct FakeType {
    uint32_t code = 0;
    const FakeType* base = nullptr;
};

// Every field that an object of some builtin type may need.
struct FakeObject {
    uint32_t code = kBuiltinTypeObject;
    const FakeType* type = nullptr;
    Atom defaultValue = kUndefinedAtom;
    String* text = nullptr;
    bool dictionary = false;
    // XMLList
    uint32_t itemCount = 0;
    Atom items[3] = {};
    // XML
    uint32_t kindFlags = 0;
    bool simpleContent = false;
    int tree = 0;
    void* node = nullptr;
    // QName
    uintptr_t uri = 0;
    String* localName = nullptr;
};

struct FakeNamespace {
    String* uri = nullptr;
    int identity = 0;
};

FakeObject* fake(ScriptObject* object) {
    return reinterpret_cast<FakeObject*>(object);
}
const FakeType* fake(Traits* type) {
    return reinterpret_cast<const FakeType*>(type);
}
Traits* traitsOf(const FakeType& type) {
    return reinterpret_cast<Traits*>(const_cast<FakeType*>(&type));
}

class FakeModel : public AtomObjectModel {
public:
    uint32_t builtinTypeOf(ScriptObject* object) override { return fake(object)->code; }
    bool isDictionary(ScriptObject* object) override { return fake(object)->dictionary; }
    Atom defaultValue(ScriptObject* object) override {
        ++defaultValueCalls;
        return fake(object)->defaultValue;
    }
    String* objectToString(ScriptObject* object) override { return fake(object)->text; }
    uint32_t builtinTypeOfTraits(Traits* type) override { return fake(type)->code; }
    bool isSubtype(ScriptObject* object, Traits* type) override {
        for (const FakeType* t = fake(object)->type; t; t = t->base)
            if (t == fake(type)) return true;
        return false;
    }
    Traits* functionType() override { return function; }
    String* namespaceUri(Namespace* ns) override { return reinterpret_cast<FakeNamespace*>(ns)->uri; }
    bool namespaceEquals(Namespace* a, Namespace* b) override {
        return reinterpret_cast<FakeNamespace*>(a)->identity == reinterpret_cast<FakeNamespace*>(b)->identity;
    }
    uint32_t xmlListLength(ScriptObject* list) override { return fake(list)->itemCount; }
    Atom xmlListItem(ScriptObject* list, uint32_t index) override { return fake(list)->items[index]; }
    Atom xmlListOf(Atom a, Atom b) override {
        listedPairs.push_back({a, b});
        return listResult;
    }
    String* xmlToXMLString(ScriptObject* xml) override { return fake(xml)->text; }
    void* xmlNode(ScriptObject* xml) override { return fake(xml)->node; }
    uint32_t xmlNodeKindFlags(ScriptObject* xml) override { return fake(xml)->kindFlags; }
    bool xmlHasSimpleContent(ScriptObject* xml) override { return fake(xml)->simpleContent; }
    bool xmlTreesEqual(ScriptObject* a, ScriptObject* b) override { return fake(a)->tree == fake(b)->tree; }
    uintptr_t qnameUri(ScriptObject* qname) override { return fake(qname)->uri; }
    String* qnameLocalName(ScriptObject* qname) override { return fake(qname)->localName; }
    Atom newQName(Toplevel*, const Multiname&) override { return kNullObjectAtom; }
    bool qnameIsAttribute(ScriptObject*) override { return false; }

    Traits* function = nullptr;
    int defaultValueCalls = 0;
    std::vector<std::pair<Atom, Atom>> listedPairs;
    Atom listResult = kUndefinedAtom;
};

class AtomTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        core->objectModel = &model;
        // The stand-in objects hold strings uncounted: they live in counting roots, so
        // reaps leave those strings, with plain roots over them for marking.
        m_objects = static_cast<FakeObject*>(gc->allocRCRoot(sizeof(FakeObject) * kObjectCount));
        for (size_t i = 0; i < kObjectCount; ++i) ::new (&m_objects[i]) FakeObject();
        m_namespaces = static_cast<FakeNamespace*>(gc->allocRCRoot(sizeof(FakeNamespace) * kNamespaceCount));
        for (size_t i = 0; i < kNamespaceCount; ++i) ::new (&m_namespaces[i]) FakeNamespace();
        m_root = std::make_unique<Zunder::GCRoot>(gc, m_objects, sizeof(FakeObject) * kObjectCount);
        m_namespaceRoot =
            std::make_unique<Zunder::GCRoot>(gc, m_namespaces, sizeof(FakeNamespace) * kNamespaceCount);
    }
    void TearDown() override {
        m_namespaceRoot.reset();
        m_root.reset();
        gc->freeRCRoot(m_namespaces);
        gc->freeRCRoot(m_objects);
        CoreTest::TearDown();
    }

    FakeObject& newObject(uint32_t code = kBuiltinTypeObject) {
        if (m_objectsUsed == int(kObjectCount)) std::abort();
        FakeObject& object = m_objects[m_objectsUsed++];
        object.code = code;
        return object;
    }
    static Atom atomOf(FakeObject& object) { return objectToAtom(reinterpret_cast<ScriptObject*>(&object)); }
    Atom namespaceAtom(std::string_view uri, int identity) {
        if (m_namespacesUsed == int(kNamespaceCount)) std::abort();
        FakeNamespace& ns = m_namespaces[m_namespacesUsed++];
        ns.uri = latin1(uri);
        ns.identity = identity;
        return namespaceToAtom(reinterpret_cast<Namespace*>(&ns));
    }
    Atom str(std::string_view text) { return stringToAtom(latin1(text)); }
    // A double box regardless of the value, as arithmetic may leave one.
    Atom box(double value) {
        auto* cell = static_cast<double*>(gc->alloc(sizeof(double), 0));
        *cell = value;
        return reinterpret_cast<Atom>(cell) | kAtomTagDouble;
    }
    // An XML object whose string form is `text`.
    FakeObject& xml(std::string_view text, bool simpleContent) {
        FakeObject& object = newObject(kBuiltinTypeXML);
        object.text = latin1(text);
        object.simpleContent = simpleContent;
        return object;
    }
    FakeObject& xmlList(std::initializer_list<Atom> items) {
        FakeObject& list = newObject(kBuiltinTypeXMLList);
        for (Atom item : items) list.items[list.itemCount++] = item;
        return list;
    }
    std::u16string text(Atom atom) { return textOf(core->convertToString(atom)); }

    FakeModel model;

private:
    static constexpr size_t kObjectCount = 24;
    static constexpr size_t kNamespaceCount = 8;
    FakeObject* m_objects = nullptr;
    int m_objectsUsed = 0;
    FakeNamespace* m_namespaces = nullptr;
    int m_namespacesUsed = 0;
    std::unique_ptr<Zunder::GCRoot> m_root;
    std::unique_ptr<Zunder::GCRoot> m_namespaceRoot;
};

// ----- boxing

TEST_F(AtomTest, DoubleBoxingKeepsIntegersOfThe32BitRangeUnboxed) {
    struct Case {
        double value;
        bool integer;
    };
    for (const Case& c : {
             Case{0.0, true},
             Case{1.0, true},
             Case{-7.0, true},
             Case{2147483647.0, true},
             Case{-2147483648.0, true},
             Case{2147483648.0, false},
             Case{-2147483649.0, false},
             Case{-0.0, false},
             Case{0.5, false},
             Case{-0.5, false},
             Case{1.5, false},
             Case{1e300, false},
             Case{kNaN, false},
             Case{kInfinity, false},
             Case{-kInfinity, false},
         }) {
        const Atom atom = core->doubleToAtom(c.value);
        ASSERT_EQ(isIntegerAtom(atom), c.integer) << c.value;
        if (c.integer) {
            EXPECT_EQ(atomInteger(atom), int64_t(c.value));
        } else {
            ASSERT_TRUE(isDoubleAtom(atom)) << c.value;
            EXPECT_EQ(std::bit_cast<uint64_t>(atomDouble(atom)), std::bit_cast<uint64_t>(c.value)) << c.value;
        }
    }
    EXPECT_EQ(core->doubleToAtom(0.0), kIntegerZeroAtom);
}

TEST_F(AtomTest, TheCoreBoxesOneQuietNaN) {
    ASSERT_TRUE(isDoubleAtom(core->nanAtom));
    EXPECT_EQ(std::bit_cast<uint64_t>(atomDouble(core->nanAtom)), 0x7FFFFFFFE0000000u);
    gc->collect(false, true);
    EXPECT_EQ(std::bit_cast<uint64_t>(atomDouble(core->nanAtom)), 0x7FFFFFFFE0000000u);
    EXPECT_EQ(core->numberAtom(kUndefinedAtom), core->nanAtom);
}

TEST_F(AtomTest, AddingToAnIntegerLeavesThePayloadRangeAsADouble) {
    struct Case {
        Atom atom;
        int32_t delta;
        bool integer;
        double sum;
    };
    for (const Case& c : {
             Case{integerToAtom(kIntegerAtomMax), 1, false, 9007199254740992.0},
             Case{integerToAtom(kIntegerAtomMax - 1), 1, true, 9007199254740991.0},
             Case{integerToAtom(kIntegerAtomMin), -1, false, -9007199254740993.0},
             Case{integerToAtom(kIntegerAtomMin), 1, true, -9007199254740991.0},
             Case{intToAtom(std::numeric_limits<int32_t>::max()), 1, true, 2147483648.0},
             Case{intToAtom(-3), 3, true, 0.0},
         }) {
        const Atom sum = core->addIntToAtom(c.atom, c.delta);
        ASSERT_EQ(isIntegerAtom(sum), c.integer) << c.sum;
        EXPECT_EQ(core->toNumber(sum), c.sum);
    }
    EXPECT_EQ(core->toNumber(core->addIntToAtom(box(1.5), 1)), 2.5);
    // A double that lands on an integer is boxed as one again.
    EXPECT_EQ(core->addIntToAtom(box(-1.0), 1), kIntegerZeroAtom);
    EXPECT_EQ(core->addIntToAtom(box(2147483647.0), 1) & 7, Atom(kAtomTagDouble));
}

TEST_F(AtomTest, AddingAsInt32WrapsTheScriptInt32) {
    struct Case {
        Atom atom;
        int32_t delta;
        int32_t sum;
    };
    for (const Case& c : {
             Case{intToAtom(std::numeric_limits<int32_t>::max()), 1, std::numeric_limits<int32_t>::min()},
             Case{integerToAtom((int64_t(1) << 40) + 3), 1, 4},
             Case{kTrueAtom, 1, 2},
             Case{box(4294967297.0), 1, 2},
             Case{box(-1.5), 0, -1},
             Case{box(kNaN), 5, 5},
             Case{str("41"), 1, 42},
             Case{kUndefinedAtom, -1, -1},
         }) {
        const Atom sum = core->addIntToAtomAsInt32(c.atom, c.delta);
        ASSERT_TRUE(isIntegerAtom(sum));
        EXPECT_EQ(atomInteger(sum), c.sum) << c.atom;
    }
}

// ----- conversions

TEST_F(AtomTest, ToInt32FollowsTheScriptRule) {
    struct Case {
        double value;
        int32_t result;
    };
    for (const Case& c : {
             Case{4294967296.5, 0},
             Case{-1.5, -1},
             Case{1.9, 1},
             Case{2147483648.0, std::numeric_limits<int32_t>::min()},
             Case{-2147483648.0, std::numeric_limits<int32_t>::min()},
             Case{2147483647.0, 2147483647},
             Case{-2147483649.0, 2147483647},
             Case{3000000000.0, -1294967296},
             Case{-3000000000.0, 1294967296},
             Case{4294967295.0, -1},
             Case{1e20, 1661992960},
             Case{-0.0, 0},
             Case{kNaN, 0},
             Case{kInfinity, 0},
             Case{-kInfinity, 0},
         }) {
        EXPECT_EQ(AvmCore::doubleToInt32(c.value), c.result) << c.value;
        EXPECT_EQ(AvmCore::doubleToInt32Fast(c.value), c.result) << c.value;
        EXPECT_EQ(core->toInt32(box(c.value)), c.result) << c.value;
    }
    // Whole doubles below 2^63 against the modular reduction of their 64-bit integer.
    for (double value = 1; value < 9e18; value = value * 3 + 0.75) {
        for (double signedValue : {value, -value}) {
            const int32_t expected = int32_t(uint32_t(int64_t(std::trunc(signedValue))));
            ASSERT_EQ(AvmCore::doubleToInt32Fast(signedValue), expected) << signedValue;
        }
    }
}

TEST_F(AtomTest, ToInt32OfOtherAtoms) {
    FakeObject& object = newObject();
    object.defaultValue = str("  12 ");
    struct Case {
        Atom atom;
        int32_t result;
    };
    for (const Case& c : {
             Case{integerToAtom((int64_t(1) << 32) + 5), 5},
             Case{integerToAtom(-(int64_t(1) << 32) - 1), -1},
             Case{kTrueAtom, 1},
             Case{kFalseAtom, 0},
             Case{kUndefinedAtom, 0},
             Case{kNullObjectAtom, 0},
             Case{str("0x10"), 16},
             Case{str("abc"), 0},
             Case{atomOf(object), 12},
         })
        EXPECT_EQ(core->toInt32(c.atom), c.result) << c.atom;
}

TEST_F(AtomTest, ToBooleanAndBooleanAtom) {
    struct Case {
        Atom atom;
        bool result;
    };
    for (const Case& c : {
             Case{0, false},
             Case{kNullObjectAtom, false},
             Case{kNullStringAtom, false},
             Case{kUndefinedAtom, false},
             Case{kFalseAtom, false},
             Case{kTrueAtom, true},
             Case{kIntegerZeroAtom, false},
             Case{intToAtom(-1), true},
             Case{integerToAtom(kIntegerAtomMin), true},
             Case{box(0.0), false},
             Case{box(-0.0), false},
             Case{box(kNaN), false},
             Case{box(0.25), true},
             Case{box(-kInfinity), true},
             Case{str(""), false},
             Case{str("0"), true},
             Case{str("false"), true},
             Case{atomOf(newObject()), true},
             Case{namespaceAtom("", 1), true},
         }) {
        EXPECT_EQ(AvmCore::toBoolean(c.atom), c.result) << c.atom;
        EXPECT_EQ(core->booleanAtom(c.atom), c.result ? kTrueAtom : kFalseAtom) << c.atom;
    }
}

TEST_F(AtomTest, ToNumberAndNumberAtom) {
    FakeObject& chained = newObject();
    FakeObject& object = newObject();
    object.defaultValue = atomOf(chained);  // a default value that is itself an object
    chained.defaultValue = str("1.5");
    struct Case {
        Atom atom;
        double number;
        bool integerBox;
    };
    for (const Case& c : {
             Case{0, 0, true},
             Case{kNullObjectAtom, 0, true},
             Case{kUndefinedAtom, kNaN, false},
             Case{kTrueAtom, 1, true},
             Case{kFalseAtom, 0, true},
             Case{intToAtom(-9), -9, true},
             Case{integerToAtom(kIntegerAtomMax), 9007199254740991.0, true},
             Case{box(2.25), 2.25, false},
             Case{str(""), 0, true},
             Case{str(" 12 "), 12, true},
             Case{str("1e3"), 1000, true},
             Case{str("-0"), -0.0, false},
             Case{str("0x1F"), 31, true},
             Case{str("12px"), kNaN, false},
             Case{namespaceAtom("7", 1), 7, true},
             Case{atomOf(object), 1.5, false},
         }) {
        const double number = core->toNumber(c.atom);
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(number)) << c.atom;
        } else {
            EXPECT_EQ(std::bit_cast<uint64_t>(number), std::bit_cast<uint64_t>(c.number)) << c.atom;
        }
        const Atom boxed = core->numberAtom(c.atom);
        EXPECT_EQ(isIntegerAtom(boxed), c.integerBox) << c.atom;
        ASSERT_TRUE(isNumberAtom(boxed));
        if (!std::isnan(c.number)) {
            EXPECT_EQ(core->toNumber(boxed), c.number) << c.atom;
        }
    }
    const Atom big = integerToAtom(kIntegerAtomMax);
    const Atom boxed = box(0.5);
    EXPECT_EQ(core->numberAtom(big), big);
    EXPECT_EQ(core->numberAtom(boxed), boxed);
}

TEST_F(AtomTest, ToPrimitiveReplacesOnlyObjects) {
    FakeObject& object = newObject();
    object.defaultValue = intToAtom(3);
    EXPECT_EQ(core->toPrimitive(atomOf(object)), intToAtom(3));
    for (Atom atom : {Atom(0), kNullObjectAtom, kUndefinedAtom, kTrueAtom, intToAtom(1), str("x")})
        EXPECT_EQ(core->toPrimitive(atom), atom);
    EXPECT_EQ(model.defaultValueCalls, 1);
}

TEST_F(AtomTest, ConvertToStringOfEveryKind) {
    FakeObject& object = newObject();
    object.text = latin1("[object Thing]");
    struct Case {
        Atom atom;
        std::u16string text;
    };
    for (const Case& c : {
             Case{kTrueAtom, u"true"},
             Case{kFalseAtom, u"false"},
             Case{intToAtom(-5), u"-5"},
             Case{intToAtom(0), u"0"},
             Case{integerToAtom(kIntegerAtomMax), u"9007199254740991"},
             Case{integerToAtom(kIntegerAtomMin), u"-9007199254740992"},
             Case{0, u"null"},
             Case{kNullStringAtom, u"null"},
             Case{kUndefinedAtom, u"undefined"},
             Case{box(1.5), u"1.5"},
             Case{box(-0.0), u"0"},
             Case{box(1e21), u"1e+21"},
             Case{box(0.1 + 0.2), u"0.30000000000000004"},
             Case{box(kNaN), u"NaN"},
             Case{box(kInfinity), u"Infinity"},
             Case{box(-kInfinity), u"-Infinity"},
             Case{namespaceAtom("http://a/", 1), u"http://a/"},
             Case{atomOf(object), u"[object Thing]"},
         })
        EXPECT_EQ(text(c.atom), c.text) << c.atom;
    EXPECT_EQ(core->convertToString(kNullObjectAtom), core->nullString);
    EXPECT_EQ(core->convertToString(kTrueAtom), core->booleanStrings[1]);
    EXPECT_EQ(core->convertToString(kFalseAtom), core->booleanStrings[0]);
    const Atom same = str("same");
    EXPECT_EQ(core->convertToString(same), atomString(same));
    EXPECT_EQ(textOf(core->doubleToString(-123.456)), u"-123.456");
}

TEST_F(AtomTest, CoerceToStringGivesNullForNullAndUndefined) {
    for (Atom atom : {Atom(0), kNullObjectAtom, kNullStringAtom, kNullNamespaceAtom, kUndefinedAtom})
        EXPECT_EQ(core->coerceToString(atom), nullptr) << atom;
    EXPECT_EQ(textOf(core->coerceToString(kFalseAtom)), u"false");
    EXPECT_EQ(textOf(core->coerceToString(intToAtom(12))), u"12");
}

// ----- operators

TEST_F(AtomTest, AbstractEquality) {
    FakeObject& five = newObject();
    five.defaultValue = str("5");
    FakeObject& other = newObject();
    other.defaultValue = str("5");
    struct Case {
        Atom lhs, rhs;
        bool equal;
    };
    for (const Case& c : {
             Case{0, kUndefinedAtom, true},
             Case{kNullObjectAtom, 0, true},
             Case{kNullStringAtom, kNullObjectAtom, true},
             Case{kUndefinedAtom, kUndefinedAtom, true},
             Case{kNullObjectAtom, kFalseAtom, false},
             Case{kUndefinedAtom, kIntegerZeroAtom, false},
             Case{str("1"), kTrueAtom, true},
             Case{kTrueAtom, intToAtom(1), true},
             Case{kFalseAtom, str(""), true},
             Case{kTrueAtom, kFalseAtom, false},
             Case{box(kNaN), box(kNaN), false},
             Case{core->nanAtom, core->nanAtom, false},
             Case{intToAtom(1), box(1.0), true},
             Case{box(0.0), box(-0.0), true},
             Case{str("5"), intToAtom(5), true},
             Case{box(0.5), str(" .5"), true},
             Case{str("abc"), str("abc"), true},
             Case{str("abc"), str("abd"), false},
             Case{atomOf(five), intToAtom(5), true},
             Case{str("5"), atomOf(five), true},
             Case{atomOf(five), atomOf(five), true},
             Case{atomOf(five), atomOf(other), false},
             Case{atomOf(five), kNullObjectAtom, false},
             Case{namespaceAtom("a", 1), namespaceAtom("b", 1), true},
             Case{namespaceAtom("a", 1), namespaceAtom("a", 2), false},
             Case{namespaceAtom("1", 1), intToAtom(1), false},
         })
        EXPECT_EQ(core->equals(c.lhs, c.rhs), c.equal ? kTrueAtom : kFalseAtom) << c.lhs << " == " << c.rhs;
}

TEST_F(AtomTest, EqualityOfE4XValues) {
    FakeObject& fiveElement = xml("5", true);
    fiveElement.node = &fiveElement;
    FakeObject& treeA = xml("<a/>", false);
    treeA.tree = 1;
    FakeObject& treeB = xml("<a/>", false);
    treeB.tree = 1;
    FakeObject& treeC = xml("<c/>", false);
    treeC.tree = 2;
    FakeObject& textNode = xml("5", true);
    textNode.kindFlags = 0x02;
    textNode.tree = 3;
    FakeObject& oneItem = xmlList({atomOf(fiveElement)});
    FakeObject& sameItems = xmlList({atomOf(treeA), atomOf(treeC)});
    FakeObject& equalItems = xmlList({atomOf(treeB), atomOf(treeC)});
    FakeObject& otherItems = xmlList({atomOf(treeC), atomOf(treeA)});
    FakeObject& empty = xmlList({});
    FakeObject& qname = newObject(kBuiltinTypeQName);
    qname.uri = 0x40;
    qname.localName = latin1("nm");
    FakeObject& qnameAlike = newObject(kBuiltinTypeQName);
    qnameAlike.uri = 0x40;
    qnameAlike.localName = qname.localName;
    FakeObject& qnameOtherName = newObject(kBuiltinTypeQName);
    qnameOtherName.uri = 0x40;
    qnameOtherName.localName = latin1("nm");
    struct Case {
        Atom lhs, rhs;
        bool equal;
    };
    for (const Case& c : {
             Case{atomOf(oneItem), intToAtom(5), true},
             Case{intToAtom(5), atomOf(oneItem), true},
             Case{atomOf(fiveElement), str("5"), true},
             Case{atomOf(fiveElement), kNullObjectAtom, false},
             Case{atomOf(empty), kUndefinedAtom, true},
             Case{atomOf(empty), kNullObjectAtom, false},
             Case{atomOf(sameItems), atomOf(equalItems), true},
             Case{atomOf(sameItems), atomOf(otherItems), false},
             Case{atomOf(sameItems), atomOf(oneItem), false},
             Case{atomOf(treeA), atomOf(treeB), true},
             Case{atomOf(treeA), atomOf(treeC), false},
             Case{atomOf(textNode), atomOf(fiveElement), true},
             Case{atomOf(qname), atomOf(qnameAlike), true},
             Case{atomOf(qname), atomOf(qnameOtherName), false},
         })
        EXPECT_EQ(core->equals(c.lhs, c.rhs), c.equal ? kTrueAtom : kFalseAtom) << c.lhs << " == " << c.rhs;
}

TEST_F(AtomTest, StrictEquality) {
    FakeObject& first = xml("x", true);
    FakeObject& second = xml("x", true);
    FakeObject& third = xml("x", true);
    first.node = second.node = &first;
    third.node = &third;
    struct Case {
        Atom lhs, rhs;
        bool equal;
    };
    for (const Case& c : {
             Case{0, kUndefinedAtom, false},
             Case{kUndefinedAtom, kNullObjectAtom, false},
             Case{kNullObjectAtom, 0, true},
             Case{kNullStringAtom, kNullNamespaceAtom, true},
             Case{kUndefinedAtom, kUndefinedAtom, true},
             Case{intToAtom(1), box(1.0), true},
             Case{box(2.5), box(2.5), true},
             Case{box(kNaN), box(kNaN), false},
             Case{intToAtom(1), kTrueAtom, false},
             Case{str("1"), intToAtom(1), false},
             Case{str("ab"), str("ab"), true},
             Case{atomOf(first), atomOf(second), true},
             Case{atomOf(first), atomOf(third), false},
             Case{atomOf(first), str("x"), false},
         })
        EXPECT_EQ(core->strictEquals(c.lhs, c.rhs), c.equal ? kTrueAtom : kFalseAtom)
            << c.lhs << " === " << c.rhs;
}

TEST_F(AtomTest, LessThanComparison) {
    FakeObject& object = newObject();
    object.defaultValue = str("b");
    struct Case {
        Atom lhs, rhs;
        Atom result;
    };
    for (const Case& c : {
             Case{str("10"), str("9"), kTrueAtom},
             Case{intToAtom(10), str("9"), kFalseAtom},
             Case{str("a"), str("ab"), kTrueAtom},
             Case{str("ab"), str("a"), kFalseAtom},
             Case{str("a"), str("a"), kFalseAtom},
             Case{intToAtom(-1), intToAtom(1), kTrueAtom},
             Case{integerToAtom(kIntegerAtomMin), integerToAtom(kIntegerAtomMax), kTrueAtom},
             Case{intToAtom(2), box(2.5), kTrueAtom},
             Case{box(kNaN), intToAtom(1), kUndefinedAtom},
             Case{intToAtom(1), box(kNaN), kUndefinedAtom},
             Case{kUndefinedAtom, intToAtom(1), kUndefinedAtom},
             Case{str("x"), intToAtom(1), kUndefinedAtom},
             Case{kNullObjectAtom, intToAtom(1), kTrueAtom},
             Case{kFalseAtom, kTrueAtom, kTrueAtom},
             Case{str("a"), atomOf(object), kTrueAtom},
             Case{atomOf(object), str("a"), kFalseAtom},
         })
        EXPECT_EQ(core->compare(c.lhs, c.rhs), c.result) << c.lhs << " < " << c.rhs;
}

// ----- typeof and type tests

TEST_F(AtomTest, TypeOfNamesEachKind) {
    FakeType objectType{kBuiltinTypeObject};
    FakeType functionType{0, &objectType};
    FakeType closureType{0, &functionType};
    FakeObject& closure = newObject(0);
    closure.type = &closureType;
    FakeObject& plain = newObject();
    plain.type = &objectType;
    struct Case {
        Atom atom;
        const char* name;
    };
    const Case cases[] = {
        {0, "object"},
        {kNullObjectAtom, "object"},
        {kUndefinedAtom, "undefined"},
        {kTrueAtom, "boolean"},
        {intToAtom(3), "number"},
        {box(kNaN), "number"},
        {str("s"), "string"},
        {namespaceAtom("u", 1), "object"},
        {atomOf(xml("x", true)), "xml"},
        {atomOf(xmlList({})), "xml"},
        {atomOf(closure), "object"},  // before the Function type exists
        {atomOf(plain), "object"},
    };
    for (const Case& c : cases) EXPECT_TRUE(core->typeOf(c.atom)->equalsLatin1(c.name)) << c.atom;
    model.function = traitsOf(functionType);
    EXPECT_EQ(core->typeOf(atomOf(closure)), core->functionString);
    EXPECT_EQ(core->typeOf(atomOf(plain)), core->objectString);
    EXPECT_EQ(core->typeOf(kUndefinedAtom), core->undefinedString);
}

TEST_F(AtomTest, IsTypeOfPrimitivesAndObjects) {
    const FakeType intType{kBuiltinTypeInt}, uintType{kBuiltinTypeUint}, numberType{kBuiltinTypeNumber},
        objectType{kBuiltinTypeObject}, voidType{kBuiltinTypeVoid}, stringType{kBuiltinTypeString},
        nullType{kBuiltinTypeNull}, booleanType{kBuiltinTypeBoolean}, baseType{0, &objectType},
        derivedType{0, &baseType}, unrelatedType{0, &objectType};
    FakeObject& derived = newObject(0);
    derived.type = &derivedType;
    struct Case {
        Atom atom;
        const FakeType* type;
        bool result;
    };
    for (const Case& c : {
             Case{box(4294967296.0), &uintType, false},
             Case{box(4294967295.0), &uintType, true},
             Case{box(-0.0), &intType, true},
             Case{box(-0.0), &uintType, true},
             Case{box(kNaN), &intType, false},
             Case{box(kNaN), &uintType, false},
             Case{box(-1.0), &uintType, false},
             Case{box(2147483648.0), &intType, false},
             Case{box(0.5), &intType, false},
             Case{box(0.5), &numberType, true},
             Case{box(1.0), &stringType, false},
             Case{intToAtom(-1), &intType, true},
             Case{intToAtom(-1), &uintType, false},
             Case{uintToAtom(0xFFFFFFFFu), &uintType, true},
             Case{uintToAtom(0xFFFFFFFFu), &intType, false},
             Case{integerToAtom(int64_t(1) << 32), &uintType, false},
             Case{intToAtom(5), &numberType, true},
             Case{intToAtom(5), &objectType, true},
             Case{kNullObjectAtom, &objectType, false},
             Case{0, &nullType, true},
             Case{kUndefinedAtom, &voidType, true},
             Case{kUndefinedAtom, &objectType, false},
             Case{str("s"), &stringType, true},
             Case{str("s"), &objectType, true},
             Case{kTrueAtom, &booleanType, true},
             Case{kTrueAtom, &intType, false},
             Case{atomOf(derived), &baseType, true},
             Case{atomOf(derived), &derivedType, true},
             Case{atomOf(derived), &unrelatedType, false},
             Case{atomOf(derived), &objectType, true},
         })
        EXPECT_EQ(core->istype(c.atom, traitsOf(*c.type)), c.result) << c.atom << " code " << c.type->code;
    for (Atom atom : {Atom(0), kUndefinedAtom, intToAtom(1), str("x")})
        EXPECT_TRUE(core->istype(atom, nullptr));
}

TEST_F(AtomTest, BuiltinTypeTestsLookOnlyAtObjects) {
    FakeObject& element = xml("x", true);
    element.node = &element;
    FakeObject& list = xmlList({});
    FakeObject& qname = newObject(kBuiltinTypeQName);
    FakeObject& dictionary = newObject();
    dictionary.dictionary = true;
    EXPECT_TRUE(core->isBuiltinType(atomOf(element), kBuiltinTypeXML));
    EXPECT_FALSE(core->isBuiltinType(atomOf(list), kBuiltinTypeXML));
    EXPECT_FALSE(core->isBuiltinType(str("x"), kBuiltinTypeString));
    EXPECT_FALSE(core->isBuiltinType(kNullObjectAtom, kBuiltinTypeObject));
    EXPECT_TRUE(core->isBuiltinTypeMask(atomOf(list), (1u << kBuiltinTypeXML) | (1u << kBuiltinTypeXMLList)));
    EXPECT_FALSE(core->isBuiltinTypeMask(atomOf(qname), 1u << kBuiltinTypeXML));
    EXPECT_TRUE(core->isDictionary(atomOf(dictionary)));
    EXPECT_FALSE(core->isDictionary(atomOf(qname)));
    EXPECT_FALSE(core->isDictionary(str("x")));
    EXPECT_EQ(core->asXML(atomOf(element)), reinterpret_cast<ScriptObject*>(&element));
    EXPECT_EQ(core->asXML(atomOf(list)), nullptr);
    EXPECT_EQ(core->asXMLList(atomOf(list)), reinterpret_cast<ScriptObject*>(&list));
    EXPECT_EQ(core->asQName(atomOf(qname)), reinterpret_cast<ScriptObject*>(&qname));
    EXPECT_EQ(core->asQName(intToAtom(14)), nullptr);
    EXPECT_EQ(core->xmlNodeOf(atomOf(element)), &element);
    EXPECT_EQ(core->xmlNodeOf(atomOf(list)), nullptr);
}

// ----- counted stores

class AtomStoreTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        m_holder[0] = gc->alloc(4 * sizeof(Atom), Zunder::kGCContainsPointers | Zunder::kGCZero);
        m_root = std::make_unique<Zunder::GCRoot>(gc, m_holder, sizeof m_holder);
    }
    void TearDown() override {
        m_root.reset();
        CoreTest::TearDown();
    }
    void* container() const { return m_holder[0]; }
    Atom* slot(int index) const { return static_cast<Atom*>(m_holder[0]) + index; }

private:
    void* m_holder[1] = {};
    std::unique_ptr<Zunder::GCRoot> m_root;
};

TEST_F(AtomStoreTest, AStoredStringAtomOwnsOneReference) {
    String* first = latin1("first");
    String* second = latin1("second");
    AvmCore::atomWriteBarrier(gc, container(), slot(0), stringToAtom(first));
    EXPECT_EQ(*slot(0), stringToAtom(first));
    EXPECT_EQ(first->refCount(), 1u);

    // Over itself: retained before released, so the count never falls to zero.
    AvmCore::atomWriteBarrier(gc, container(), slot(0), stringToAtom(first));
    EXPECT_EQ(first->refCount(), 1u);
    EXPECT_FALSE(first->isInZCT());

    AvmCore::atomWriteBarrier(gc, container(), slot(0), stringToAtom(second));
    EXPECT_EQ(first->refCount(), 0u);
    EXPECT_TRUE(first->isInZCT());
    EXPECT_EQ(second->refCount(), 1u);

    AvmCore::atomWriteBarrier(gc, container(), slot(0), intToAtom(7));
    EXPECT_EQ(second->refCount(), 0u);
    EXPECT_EQ(*slot(0), intToAtom(7));
}

TEST_F(AtomStoreTest, InitIgnoresTheOldWordAndClearReleases) {
    String* text = latin1("text");
    *slot(1) = 0xDEAD0001;  // not an atom this slot owns; must not be touched
    AvmCore::atomWriteBarrierInit(gc, container(), slot(1), stringToAtom(text));
    EXPECT_EQ(text->refCount(), 1u);
    AvmCore::atomWriteBarrierClear(slot(1));
    EXPECT_EQ(*slot(1), Atom(0));
    EXPECT_EQ(text->refCount(), 0u);
    // Clearing uncounted words touches nothing.
    for (Atom atom : {kNullObjectAtom, kUndefinedAtom, core->nanAtom}) {
        *slot(1) = atom;
        AvmCore::atomWriteBarrierClear(slot(1));
        EXPECT_EQ(*slot(1), Atom(0));
    }
}

TEST_F(AtomStoreTest, ReleasingARegionLeavesZeroOrTheNullObject) {
    struct Case {
        void (*release)(Atom*, uint32_t);
        Atom vacant;
    };
    for (const Case& c : {Case{&AvmCore::releaseAtomRegion, 0}, Case{&AvmCore::releaseAtomRegionToNull, 1}}) {
        String* a = latin1("aa");
        String* b = latin1("bb");
        AvmCore::atomWriteBarrierInit(gc, container(), slot(0), stringToAtom(a));
        AvmCore::atomWriteBarrierInit(gc, container(), slot(1), stringToAtom(b));
        AvmCore::atomWriteBarrierInit(gc, container(), slot(2), stringToAtom(a));
        AvmCore::atomWriteBarrierInit(gc, container(), slot(3), intToAtom(4));
        EXPECT_EQ(a->refCount(), 2u);
        c.release(slot(1), 3);
        EXPECT_EQ(a->refCount(), 1u);
        EXPECT_EQ(b->refCount(), 0u);
        EXPECT_EQ(*slot(0), stringToAtom(a));
        for (int i = 1; i < 4; ++i) EXPECT_EQ(*slot(i), c.vacant) << i;
        AvmCore::atomWriteBarrierClear(slot(0));
    }
}

TEST_F(AtomStoreTest, APointerAtomStoredIntoAMarkedContainerQueuesItAgain) {
    // Boxed first: an allocation may do collection work of its own.
    const Atom boxed = core->doubleToAtom(0.5);
    // A sweep under way in slices leaves the cycle's marks in place: it is passed.
    const auto marked = [&] {
        return gc->isMarking() && (Zunder::GC::stateOf(container()) & Zunder::kGCFreeItem) == Zunder::kGCMark;
    };
    for (int slice = 0; slice < 1000 && !marked(); ++slice) gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    ASSERT_EQ(Zunder::GC::stateOf(container()) & Zunder::kGCFreeItem, Zunder::kGCMark);
    AvmCore::atomWriteBarrier(gc, container(), slot(0), intToAtom(1));
    EXPECT_EQ(Zunder::GC::stateOf(container()) & Zunder::kGCFreeItem, Zunder::kGCMark);
    AvmCore::atomWriteBarrier(gc, container(), slot(0), boxed);
    EXPECT_EQ(Zunder::GC::stateOf(container()) & Zunder::kGCFreeItem, Zunder::kGCQueued);
    gc->collect(false, true);
    EXPECT_EQ(atomDouble(*slot(0)), 0.5);
}

// ----- the add operator

TEST_F(AtomTest, InterpreterAddKeepsIntegersInThePayload) {
    EXPECT_EQ(interpAdd(core, intToAtom(2147483647), intToAtom(1)),
              Atom((int64_t(1) << 31) << 3 | kAtomTagInteger));
    const Atom top = (Atom(kIntegerAtomMax) << kAtomTagBits) | kAtomTagInteger;
    const Atom beyond = interpAdd(core, top, intToAtom(1));
    ASSERT_TRUE(isDoubleAtom(beyond));
    EXPECT_EQ(atomDouble(beyond), double(kIntegerAtomMax) + 1);
    const Atom bottom = (Atom(kIntegerAtomMin) << kAtomTagBits) | kAtomTagInteger;
    EXPECT_TRUE(isDoubleAtom(interpAdd(core, bottom, intToAtom(-1))));
    EXPECT_EQ(interpAdd(core, intToAtom(-5), intToAtom(3)), intToAtom(-2));
}

TEST_F(AtomTest, AddOperatorsAgreeOnValueKinds) {
    FakeObject& date = newObject(kBuiltinTypeDate);
    date.text = latin1("Tue Jun 2");
    date.defaultValue = intToAtom(1000);
    FakeObject& valued = newObject();
    valued.defaultValue = intToAtom(40);
    FakeObject& texted = newObject();
    texted.defaultValue = str("x");
    struct Case {
        Atom a;
        Atom b;
        std::u16string sum;
    };
    const std::vector<Case> cases = {
        {str("1"), intToAtom(2), u"12"},
        {intToAtom(2), str("1"), u"21"},
        {str("a"), str("b"), u"ab"},
        {box(0.5), intToAtom(1), u"1.5"},
        {kTrueAtom, intToAtom(1), u"2"},
        {kNullObjectAtom, intToAtom(1), u"1"},
        {kUndefinedAtom, intToAtom(1), u"NaN"},
        {str("n"), kNullObjectAtom, u"nnull"},
        {atomOf(date), intToAtom(5), u"Tue Jun 25"},
        {atomOf(valued), intToAtom(2), u"42"},
        {atomOf(texted), intToAtom(2), u"x2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(interpAdd(core, c.a, c.b)), c.sum);
        EXPECT_EQ(text(core->add(c.a, c.b)), c.sum);
    }
}

TEST_F(AtomTest, CompiledAddBoxesThroughTheDoubleRule) {
    // Beyond 32 bits compiled code boxes a double where the interpreter keeps an integer.
    const Atom sum = core->add(intToAtom(2147483647), intToAtom(1));
    ASSERT_TRUE(isDoubleAtom(sum));
    EXPECT_EQ(atomDouble(sum), 2147483648.0);
    EXPECT_EQ(core->add(box(1.5), box(1.5)), intToAtom(3));
}

TEST_F(AtomTest, TwoXmlValuesMakeAList) {
    const Atom a = atomOf(xml("<a/>", false));
    const Atom b = atomOf(xmlList({}));
    model.listResult = atomOf(xmlList({a, b}));
    EXPECT_EQ(interpAdd(core, a, b), model.listResult);
    EXPECT_EQ(core->add(a, b), model.listResult);
    ASSERT_EQ(model.listedPairs.size(), 2u);
    EXPECT_EQ(model.listedPairs[0], std::make_pair(a, b));
}

// ----- XML names and text

TEST_F(AtomTest, XmlNamesFollowTheNCNameClasses) {
    struct Case {
        std::u16string name;
        bool valid;
    };
    const std::vector<Case> cases = {
        {u"ball-speed.x_2", true},
        {u"_hidden", true},
        {u"2nd", false},
        {u"svg:rect", false},
        {u"", false},
        {u"\u0300a", false},
        {u"a\u0300", true},
        {u"\u4E00\u00B7", true},
        {u"-lead", false},
        {u"a b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(core->isXMLName(stringToAtom(wide(c.name))), c.valid) << c.valid;
    EXPECT_FALSE(core->isXMLName(kUndefinedAtom));
    EXPECT_FALSE(core->isXMLName(kNullStringAtom));
    EXPECT_FALSE(core->isXMLName(intToAtom(5)));
}

TEST_F(AtomTest, XmlTextIsEscapedForElementsAndAttributes) {
    EXPECT_EQ(textOf(core->escapeElementValue(latin1("  a<b  "), true)), u"a&lt;b");
    EXPECT_EQ(textOf(core->escapeElementValue(latin1("  a<b  "), false)), u"  a&lt;b  ");
    EXPECT_EQ(textOf(core->escapeElementValue(latin1(" \t\r\n "), true)), u"");
    EXPECT_EQ(textOf(core->escapeElementValue(nullptr, false)), u"");
    EXPECT_EQ(textOf(core->escapeElementValue(wide(std::u16string(u"x&>\0", 4)), false)), u"x&amp;&gt;&#x0;");
    EXPECT_EQ(textOf(core->escapeAttributeValue(str("a\tb>\"&<\n\r"))), u"a&#x9;b>&quot;&amp;&lt;&#xA;&#xD;");
}

TEST_F(AtomTest, XmlStringFormsByValueKind) {
    FakeObject& element = xml("<ball/>", false);
    EXPECT_EQ(text(stringToAtom(core->toXMLString(intToAtom(5)))), u"5");
    EXPECT_EQ(text(stringToAtom(core->toXMLString(str(" a&b ")))), u"a&amp;b");
    EXPECT_EQ(text(stringToAtom(core->toXMLString(kNullObjectAtom))), u"null");
    EXPECT_EQ(text(stringToAtom(core->toXMLString(kUndefinedAtom))), u"undefined");
    EXPECT_EQ(text(stringToAtom(core->toXMLString(kTrueAtom))), u"true");
    EXPECT_EQ(text(stringToAtom(core->toXMLString(atomOf(element)))), u"<ball/>");
}

}  // namespace
}  // namespace Quenvar
