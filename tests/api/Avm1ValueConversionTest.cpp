// Values between the VM and the legacy interpreter. Legacy values as VM values:
// primitives as they are, objects copied deep with one result per object met, Dates
// clipped, functions and hidden members left out. VM values as legacy values: integers
// cut to 32 bits, sprites as movie-clip references, other objects copied deep or
// wrapped in a face.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/SpriteObject.h"
#include "avm1/core/ScriptMember.h"
#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "display/node/SObject.h"
#include "player/script/Avm2ToAvm1Copies.h"
#include "tests/api/LegacyAtoms.h"
#include "tests/player/PlayerCoreWorld.h"

namespace Quenvar {
namespace {

using avm1::ScriptAtom;

// Converts values in both directions between the VM and the legacy interpreter inside one player,
// then compares kinds, contents and object identity. SetUp loads a movie and takes its toplevel as
// the converter that the helpers share. Legacy inputs are built by the legacy helpers and go
// through converted; VM inputs go through deep, which supplies a table of copies, or shallow,
// which passes null and so gets a face for a plain object. Results on the legacy side are read
// with member and legacyTextOf, those on the VM side with the world's own property helpers.
class Avm1ValueConversionTest : public PlayerCoreWorld {
protected:
    void SetUp() override {
        PlayerCoreWorld::SetUp();
        vm = toplevelOf(movieAt("app://game/main.swf"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use vm
        // without checking it again.
        ASSERT_NE(vm, nullptr);
    }
    ScriptAtom legacyText(const char* value) { return legacyatoms::text(*player, value); }
    ScriptAtom legacyNumber(double value) { return legacyatoms::number(*player, value); }
    avm1::ScriptObject* legacyObject(int kind = avm1::kPlainObjectKind) {
        avm1::ScriptObject* object = player->createObject(0);
        object->kind = kind;
        return object;
    }
    avm1::ScriptObject* legacyDate(double time) {
        avm1::ScriptObject* date = legacyObject(avm1::kDateObjectKind);
        // The time is stored as the raw 64 bits of the double, not as a converted integer, so
        // fractions, NaN and out-of-range times reach the conversion unchanged.
        date->setNativeData(std::bit_cast<uint64_t>(time));
        return date;
    }
    // Flags of 0 leave the member enumerable, which is what lets the conversion copy it.
    void setMember(avm1::ScriptObject* object, const char* name, ScriptAtom value, uint16_t flags = 0) {
        object->setMember(player->nameOf(name), value, flags);
    }
    Atom converted(ScriptAtom value) { return keep(vm->convertAvm1AtomToAvm2(value)); }
    // A deep conversion with copies of its own, as a caller of the outermost call makes.
    ScriptAtom deep(Atom value) {
        // The table lives for one call: objects met twice within that call share a copy, but two
        // calls to deep do not share results.
        coreplayer::Avm2ToAvm1Copies copies(core->gc);
        return vm->convertAvm2AtomToAvm1(keep(value), &copies);
    }
    ScriptAtom shallow(Atom value) { return vm->convertAvm2AtomToAvm1(keep(value), nullptr); }
    std::string legacyTextOf(ScriptAtom value) {
        // The caller owns the returned buffer and has to release it with systemFree. A null result
        // is read as empty text.
        char* text = value.newUtf8Copy();
        std::string result = text ? text : "";
        Zunder::systemFree(text);
        return result;
    }
    ScriptAtom member(ScriptAtom object, const char* name) {
        // Only the object's own members are searched. An absent member reads as undefined, so the
        // result does not tell it from one that holds undefined.
        avm1::ScriptMember* found = avm1::objectOf(object)->findOwnMemberByName(name);
        return found ? found->value.get() : ScriptAtom::undefined();
    }

    coreplayer::PlayerToplevel* vm = nullptr;
};

TEST_F(Avm1ValueConversionTest, PrimitivesAsTable) {
    struct Case {
        ScriptAtom value;
        const char* expected;
    };
    // 4294967296 is 2^32, one past the unsigned 32-bit range, so a conversion cut to 32 bits would
    // give 0.
    const Case cases[] = {
        {legacyNumber(3), "3"},
        {legacyNumber(-2.5), "-2.5"},
        {legacyNumber(4294967296.0), "4294967296"},
        {legacyText("ball"), "ball"},
        {legacyText(""), ""},
        {ScriptAtom::null(), "null"},
        {ScriptAtom::undefined(), "undefined"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textOf(converted(c.value)), c.expected) << c.expected;
        // The static conversion needs only the core, and has to agree with the full one on
        // primitives.
        EXPECT_EQ(textOf(coreplayer::PlayerToplevel::convertAvm1PrimitiveToAvm2(core, c.value)), c.expected);
    }
    ScriptAtom yes = ScriptAtom::undefined();
    yes.setBoolean(true);
    EXPECT_EQ(converted(yes), kTrueAtom);
    // The text "3" looks the same for an integer and a double, so the atom's tag is checked
    // separately.
    EXPECT_TRUE(isIntegerAtom(converted(legacyNumber(3)))) << "integral numbers are integers";
    EXPECT_FALSE(isIntegerAtom(converted(legacyNumber(2.5))));
    // Objects are no primitives.
    EXPECT_EQ(coreplayer::PlayerToplevel::convertAvm1PrimitiveToAvm2(core, legacyObject()->atom()),
              kUndefinedAtom);
}

TEST_F(Avm1ValueConversionTest, ObjectsCopyDeepWithOneResultPerObject) {
    // The graph holds one object under two names and a link back to its root. Without a record of
    // objects already met, the first would be copied twice and the second would recurse.
    avm1::ScriptObject* root = legacyObject();
    avm1::ScriptObject* inner = legacyObject();
    setMember(inner, "depth", legacyNumber(3));
    setMember(root, "inner", inner->atom());
    setMember(root, "again", inner->atom());
    setMember(root, "self", root->atom());
    setMember(root, "hidden", legacyNumber(1), avm1::kMemberDontEnum);
    avm1::ScriptObject* function = legacyObject();
    // A native handler is what makes this otherwise plain object count as a function.
    function->setNativeHandler([](avm1::NativeCallInfo&) {});
    setMember(root, "method", function->atom());
    avm1::ScriptObject* list = legacyObject(avm1::kArrayObjectKind);
    setMember(list, "0", legacyNumber(1));
    setMember(list, "1", legacyText("a"));
    setMember(root, "list", list->atom());

    const Atom copy = converted(root->atom());
    ASSERT_TRUE(isObjectAtom(copy));
    EXPECT_EQ(get(copy, "self"), copy) << "a cycle maps to one result";
    const Atom innerCopy = get(copy, "inner");
    EXPECT_EQ(core->toInt32(get(innerCopy, "depth")), 3);
    EXPECT_EQ(get(copy, "again"), innerCopy) << "a shared object maps to one result";
    EXPECT_EQ(get(copy, "hidden"), kUndefinedAtom);
    EXPECT_EQ(get(copy, "method"), kUndefinedAtom) << "functions stay behind";
    const Atom listCopy = get(copy, "list");
    // In this direction an array stays an array, whereas the deep copy to legacy values gives a
    // plain object.
    EXPECT_NE(vm->asArray(listCopy), nullptr);
    EXPECT_EQ(textOf(get(listCopy, "0")), "1");
    EXPECT_EQ(textOf(get(listCopy, "1")), "a");
}

TEST_F(Avm1ValueConversionTest, DatesKeepTheirClippedTime) {
    struct Case {
        double time;
        double expected;
    };
    // Fractions are cut toward zero: -1.9 gives -1, where rounding down would give -2. The limit
    // 8.64e15 milliseconds is itself still valid, and 9e15 on either side of zero becomes NaN.
    for (const Case& c :
         {Case{1.9, 1}, {-1.9, -1}, {9e15, NAN}, {-9e15, NAN}, {8.64e15, 8.64e15}, {NAN, NAN}}) {
        const Atom date = converted(legacyDate(c.time)->atom());
        ASSERT_TRUE(isObjectAtom(date));
        const double time = core->toNumber(call(date, "getTime"));
        // NaN is not equal to itself, so the invalid dates need a test of their own.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(time)) << c.time;
        else
            EXPECT_EQ(time, c.expected) << c.time;
    }
}

TEST_F(Avm1ValueConversionTest, TheFaceOfAVmObjectIsThatObject) {
    const Atom original = construct(definition("Object"));
    avm1::ScriptObject* face = legacyObject();
    // The link alone decides the result: conversion hands back the linked VM object instead of
    // copying the legacy one.
    face->setVmObject(atomObject(original));
    EXPECT_EQ(converted(face->atom()), original);
}

TEST_F(Avm1ValueConversionTest, VmPrimitivesAsTable) {
    // Integer atoms hold 53 bits here, so wider values than the legacy integers.
    // A legacy number of either form (inline integer or boxed double) as an integer.
    const auto numberOf = [](ScriptAtom value) {
        return int64_t(value.kind() == avm1::kIntegerKind ? value.intValue() : value.numberValue());
    };
    // The atom is put together by hand, the value shifted above the tag bits, so the input is
    // certain to be an integer atom even at 2^33. Shifting as unsigned keeps the bit pattern of
    // negative values.
    const auto integerAtom = [](int64_t value) {
        return Atom(uint64_t(value) << kAtomTagBits | kAtomTagInteger);
    };
    struct Case {
        const char* name;
        Atom value;
        int kind;
        const char* text;
    };
    // Cutting keeps the low 32 bits, read as signed. For 2^33 they are all zero; 2^31 + 5 is
    // 2147483653, and less 4294967296 that is -2147483643.
    const Case cases[] = {
        {"null", kNullObjectAtom, avm1::kNullKind, ""},
        {"null string", kNullStringAtom, avm1::kNullKind, ""},
        {"undefined", kUndefinedAtom, avm1::kUndefinedKind, ""},
        {"integer", integerAtom(7), avm1::kIntegerKind, "7"},
        {"negative integer", integerAtom(-1), avm1::kIntegerKind, "-1"},
        {"2^33 cut to 32 bits", integerAtom(int64_t(1) << 33), avm1::kIntegerKind, "0"},
        {"2^31 + 5 cut to 32 bits", integerAtom((int64_t(1) << 31) + 5), avm1::kIntegerKind, "-2147483643"},
        {"double", core->doubleToAtom(2.5), avm1::kNumberKind, "2.5"},
        {"string", keep(stringToAtom(core->newStringUTF16(u"b\u00e4ll", 4))), avm1::kStringKind, "b\u00e4ll"},
        {"namespace", construct(definition("Namespace"), {text("urn:x")}), avm1::kUndefinedKind, ""},
    };
    for (const Case& c : cases) {
        // Primitives have to come out alike with and without a table of copies, so each row runs
        // both ways.
        for (const ScriptAtom value : {shallow(c.value), deep(c.value)}) {
            // Integer and number kinds count as one here, since a legacy number may take either
            // form.
            EXPECT_EQ(value.kind() == avm1::kNumberKind ? avm1::kIntegerKind : value.kind(),
                      c.kind == avm1::kNumberKind ? avm1::kIntegerKind : c.kind)
                << c.name;
            // The double's row is of number kind, so neither text comparison runs for it; its
            // value is checked after the loop.
            if (c.kind == avm1::kIntegerKind) {
                EXPECT_EQ(std::to_string(numberOf(value)), c.text) << c.name;
            }
            if (c.kind == avm1::kStringKind) {
                EXPECT_EQ(legacyTextOf(value), c.text) << c.name;
            }
        }
    }
    EXPECT_EQ(deep(core->doubleToAtom(2.5)).numberValue(), 2.5);
    EXPECT_TRUE(shallow(kTrueAtom).booleanValue());
    EXPECT_FALSE(shallow(kFalseAtom).booleanValue());
}

TEST_F(Avm1ValueConversionTest, DeepCopiesKeepCyclesAndTurnArraysIntoObjects) {
    // The same shape as in the legacy direction: one shared object, one cycle and one array.
    const Atom root = construct(definition("Object"));
    const Atom inner = construct(definition("Object"));
    set(inner, "depth", number(3));
    set(root, "inner", inner);
    set(root, "again", inner);
    set(root, "self", root);
    const Atom list = construct(definition("Array"));
    call(list, "push", {number(1), text("a")});
    set(root, "list", list);

    const ScriptAtom copy = deep(root);
    ASSERT_EQ(copy.kind(), avm1::kObjectKind);
    EXPECT_EQ(avm1::objectOf(copy)->kind, avm1::kPlainObjectKind);
    // Identity is compared on the objects behind the atoms.
    EXPECT_EQ(avm1::objectOf(member(copy, "self")), avm1::objectOf(copy)) << "a cycle maps to one result";
    const ScriptAtom innerCopy = member(copy, "inner");
    EXPECT_EQ(member(innerCopy, "depth").intValue(), 3);
    EXPECT_EQ(avm1::objectOf(member(copy, "again")), avm1::objectOf(innerCopy)) << "one result per object";
    const ScriptAtom listCopy = member(copy, "list");
    ASSERT_EQ(listCopy.kind(), avm1::kObjectKind);
    EXPECT_EQ(avm1::objectOf(listCopy)->kind, avm1::kPlainObjectKind) << "arrays become plain objects";
    EXPECT_EQ(member(listCopy, "0").intValue(), 1);
    EXPECT_EQ(legacyTextOf(member(listCopy, "1")), "a");
    // An array's length is not enumerable, so the copy has only the index members, and the lookup
    // finds nothing.
    EXPECT_EQ(member(listCopy, "length").kind(), avm1::kUndefinedKind) << "only enumerable properties";
}

TEST_F(Avm1ValueConversionTest, ShallowObjectsAreFacesThatConvertBackToThemselves) {
    const Atom original = construct(definition("Object"));
    set(original, "name", text("ball"));
    const ScriptAtom face = shallow(original);
    ASSERT_EQ(face.kind(), avm1::kObjectKind);
    EXPECT_EQ(avm1::objectOf(face)->kind, avm1::kScriptVmFaceKind);
    // The original has a name property, so a count of zero shows that the face refers to the
    // object without taking over its properties.
    EXPECT_EQ(avm1::objectOf(face)->memberCount(), 0u) << "a face copies nothing";
    // The way back yields the very same atom, not an equal copy.
    EXPECT_EQ(converted(face), original);
}

TEST_F(Avm1ValueConversionTest, SpritesAreMovieClipReferencesToTheirNodes) {
    const Atom sprite = construct(apiClass(vm, abcblock::Api::vantor_display_Sprite::classIndex)->toAtom());
    coreplayer::SObject* node = dynamic_cast<SpriteObject*>(atomObject(sprite))->sobject();
    ASSERT_NE(node, nullptr);
    const Atom holder = construct(definition("Object"));
    set(holder, "clip", sprite);
    // The three routes are a sprite converted shallow, converted deep, and met as a property
    // inside a deep copy. The last shows that nested sprites become references too instead of
    // being copied as objects.
    for (const ScriptAtom value : {shallow(sprite), deep(sprite), member(deep(holder), "clip")}) {
        EXPECT_EQ(value.kind(), avm1::kMovieClipKind);
        // The reference is resolved through the player and has to lead to the timeline of the
        // sprite's own node.
        EXPECT_EQ(value.getSObject(*player), node->timeline);
    }
}

// A chain of objects, each the `next` of the one before: 1024 objects convert whole
// either way; of 1025 the innermost becomes undefined, and nothing fails. The chains are
// walked without keeping each object, as the world keeps a bounded number of values.
TEST_F(Avm1ValueConversionTest, NestingConvertsUpTo1024ObjectsAndLeavesDeeperOnesOut) {
    String* next = core->internStringLatin1("next");
    // The count starts at 1 for the root, and the condition both steps to the next object and
    // stops at the first value that is not one. A chain cut short by undefined therefore gives the
    // number of objects that were converted.
    const auto vmDepth = [&](Atom at) {
        int depth = 1;
        while (isObjectAtom(at = vm->getPublicProperty(at, next))) ++depth;
        return depth;
    };
    const auto legacyDepth = [&](ScriptAtom at) {
        int depth = 1;
        while ((at = member(at, "next")).kind() == avm1::kObjectKind) ++depth;
        return depth;
    };
    for (const int count : {1024, 1025}) {
        avm1::ScriptObject* legacyRoot = legacyObject();
        avm1::ScriptObject* legacyLast = legacyRoot;
        // Starting at 1 counts the root, so the chain has exactly count objects.
        for (int i = 1; i < count; ++i) {
            avm1::ScriptObject* legacyNext = legacyObject();
            setMember(legacyLast, "next", legacyNext->atom());
            legacyLast = legacyNext;
        }
        const Atom vmRoot = converted(legacyRoot->atom());
        // Both lengths give 1024: the shorter chain arrives whole, and the longer one loses its
        // last object.
        EXPECT_EQ(vmDepth(vmRoot), 1024) << count;

        Atom vmLast = vmRoot;
        while (isObjectAtom(vm->getPublicProperty(vmLast, next)))
            vmLast = vm->getPublicProperty(vmLast, next);
        // The conversion has just dropped the 1025th object, so one is added at the end to give
        // the opposite direction a chain of 1025 as well. At 1024 nothing is added.
        if (count > 1024) vm->setPublicProperty(vmLast, next, construct(definition("Object")));
        EXPECT_EQ(vmDepth(vmRoot), count);
        // The limit is the same on the way back, so the object just added is left out again.
        EXPECT_EQ(legacyDepth(deep(vmRoot)), 1024) << count;
    }
}

}  // namespace
}  // namespace Quenvar
