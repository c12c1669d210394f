// Legacy interpreter values as VM values: primitives as they are, objects copied deep
// with one result per object met, Dates clipped, functions and hidden members left out.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "tests/api/LegacyAtoms.h"
#include "tests/player/PlayerCoreWorld.h"

namespace Quenvar {
namespace {

using avm1::ScriptAtom;

class Avm1ValueConversionTest : public PlayerCoreWorld {
protected:
    void SetUp() override {
        PlayerCoreWorld::SetUp();
        vm = toplevelOf(movieAt("app://game/main.swf"));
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
        date->setNativeData(std::bit_cast<uint64_t>(time));
        return date;
    }
    void setMember(avm1::ScriptObject* object, const char* name, ScriptAtom value, uint16_t flags = 0) {
        object->setMember(player->nameOf(name), value, flags);
    }
    Atom converted(ScriptAtom value) { return keep(vm->convertAvm1AtomToAvm2(value)); }

    coreplayer::PlayerToplevel* vm = nullptr;
};

TEST_F(Avm1ValueConversionTest, PrimitivesAsTable) {
    struct Case {
        ScriptAtom value;
        const char* expected;
    };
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
        EXPECT_EQ(textOf(coreplayer::PlayerToplevel::convertAvm1PrimitiveToAvm2(core, c.value)), c.expected);
    }
    ScriptAtom yes = ScriptAtom::undefined();
    yes.setBoolean(true);
    EXPECT_EQ(converted(yes), kTrueAtom);
    EXPECT_TRUE(isIntegerAtom(converted(legacyNumber(3)))) << "integral numbers are integers";
    EXPECT_FALSE(isIntegerAtom(converted(legacyNumber(2.5))));
    // Objects are no primitives.
    EXPECT_EQ(coreplayer::PlayerToplevel::convertAvm1PrimitiveToAvm2(core, legacyObject()->atom()),
              kUndefinedAtom);
}

TEST_F(Avm1ValueConversionTest, ObjectsCopyDeepWithOneResultPerObject) {
    avm1::ScriptObject* root = legacyObject();
    avm1::ScriptObject* inner = legacyObject();
    setMember(inner, "depth", legacyNumber(3));
    setMember(root, "inner", inner->atom());
    setMember(root, "again", inner->atom());
    setMember(root, "self", root->atom());
    setMember(root, "hidden", legacyNumber(1), avm1::kMemberDontEnum);
    avm1::ScriptObject* function = legacyObject();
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
    EXPECT_NE(vm->asArray(listCopy), nullptr);
    EXPECT_EQ(textOf(get(listCopy, "0")), "1");
    EXPECT_EQ(textOf(get(listCopy, "1")), "a");
}

TEST_F(Avm1ValueConversionTest, DatesKeepTheirClippedTime) {
    struct Case {
        double time;
        double expected;
    };
    for (const Case& c :
         {Case{1.9, 1}, {-1.9, -1}, {9e15, NAN}, {-9e15, NAN}, {8.64e15, 8.64e15}, {NAN, NAN}}) {
        const Atom date = converted(legacyDate(c.time)->atom());
        ASSERT_TRUE(isObjectAtom(date));
        const double time = core->toNumber(call(date, "getTime"));
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(time)) << c.time;
        else
            EXPECT_EQ(time, c.expected) << c.time;
    }
}

TEST_F(Avm1ValueConversionTest, TheFaceOfAVmObjectIsThatObject) {
    const Atom original = construct(definition("Object"));
    avm1::ScriptObject* face = legacyObject();
    face->setVmObject(atomObject(original));
    EXPECT_EQ(converted(face->atom()), original);
}

}  // namespace
}  // namespace Quenvar
