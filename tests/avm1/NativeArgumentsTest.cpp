// The argument readers of native handlers: records from own members with their
// truncation rules, the refusal of object members, plain-number copies of objects and
// arrays, file filter lists, and the clips that level numbers and paths name.
#include <gtest/gtest.h>

#include <string>

#include "avm1/natives/NativeArguments.h"
#include "base/geom/FloatMatrix.h"
#include "tests/avm1/ClipTreeFixture.h"

namespace avm1 {

namespace {

class NativeArgumentsTest : public ClipTreeTest {
protected:
    // An object with number members from "name=value" pairs ('text for a string).
    ScriptObject* make(std::initializer_list<std::pair<const char*, const char*>> members) {
        ScriptObject* made = player->createObject(0);
        for (const auto& [member, entry] : members) made->setMember(name(member), value(entry), 0);
        return made;
    }
    static std::string rect(const Zunder::SRECT& r) {
        return std::to_string(r.xmin) + " " + std::to_string(r.xmax) + " " + std::to_string(r.ymin) + " " +
               std::to_string(r.ymax);
    }
    // An object whose valueOf answers `value`.
    ScriptAtom numberObject(int32_t value) {
        ScriptObject* holder = player->createObject(0);
        auto valueOf = [](NativeCallInfo& call) {
            call.result.setInt(call.player->collector(), int32_t(call.nativeData));
        };
        holder->setMember(name("valueOf"), object(nativeFunction(valueOf, uint64_t(value))), 0);
        return holder->atom();
    }
    // The elements of an array as text, comma-separated.
    std::string elements(ScriptAtom array) {
        ScriptObject* object = objectOf(array);
        std::string out;
        for (int32_t i = 0; object && i < object->getLength(); ++i) {
            ScriptAtom element = ScriptAtom::undefined();
            object->getElementAt(i, element);
            out += (i ? "," : "") + textOf(element);
        }
        return out;
    }
    std::string member(ScriptAtom holder, const char* member) {
        ScriptObject* object = objectOf(holder);
        ScriptMember* found = object ? object->findOwnMemberByName(member) : nullptr;
        return found ? textOf(found->value.get()) : "absent";
    }
};

}  // namespace

TEST_F(NativeArgumentsTest, RectanglesTruncateTheirEdgesOrTheirSums) {
    ScriptObject* source = make({{"x", "1.7"}, {"y", "2"}, {"width", "3.6"}, {"height", "4"}});
    Zunder::SRECT out{};
    ASSERT_TRUE(readRectXYWH(*player, object(source), out));
    EXPECT_EQ(rect(out), "1 4 2 6");
    ASSERT_TRUE(SafeToRect(*player, object(source), out));
    EXPECT_EQ(rect(out), "1 4 2 6");  // 1 + 3
    ScriptObject* wide = make({{"x", "0.5"}, {"y", "0"}, {"width", "3.6"}, {"height", "1"}});
    ASSERT_TRUE(readRectXYWH(*player, object(wide), out));
    EXPECT_EQ(out.xmax, 3);  // trunc(0 + 3.6)
    ASSERT_TRUE(SafeToRect(*player, object(wide), out));
    EXPECT_EQ(out.xmax, 3);

    // Missing members stop the reader with the fields before them written.
    ScriptObject* partial = make({{"x", "7"}, {"y", "8"}});
    Zunder::SRECT kept{-1, -1, -1, -1};
    EXPECT_FALSE(readRectXYWH(*player, object(partial), kept));
    EXPECT_EQ(rect(kept), "7 -1 8 -1");
    EXPECT_FALSE(readRectXYWH(*player, number(3), kept));

    // A member holding an object: readRectXYWH takes its valueOf, SafeToRect refuses.
    ScriptObject* boxed = make({{"x", "0"}, {"y", "0"}, {"height", "1"}});
    boxed->setMember(name("width"), numberObject(5), 0);
    ASSERT_TRUE(readRectXYWH(*player, object(boxed), out));
    EXPECT_EQ(out.xmax, 5);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SafeToRect(*player, object(boxed), out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SafeToRect(): 'width' must be numeric. Object.valueOf() is not supported.\n");
}

TEST_F(NativeArgumentsTest, MatricesAndPointsReadOwnMembers) {
    ScriptObject* source =
        make({{"a", "1"}, {"b", "0"}, {"c", "0"}, {"d", "1"}, {"tx", "10.5"}, {"ty", "-2"}});
    Zunder::MATRIX out;
    ASSERT_TRUE(readMatrix(*player, object(source), out));
    EXPECT_EQ(out.tx, 210);
    EXPECT_EQ(out.ty, -40);
    source->setMember(name("ty"), ScriptAtom::undefined(), 0);
    ScriptObject* noTy = make({{"a", "2"}, {"b", "0"}, {"c", "0"}, {"d", "1"}, {"tx", "1"}});
    Zunder::MATRIX partial;
    EXPECT_FALSE(readMatrix(*player, object(noTy), partial));
    EXPECT_EQ(partial.tx, 20);
    EXPECT_DOUBLE_EQ(partial.getA(), 2.0);

    // Only own members count.
    ScriptObject* base = make({{"y", "4"}});
    ScriptObject* derived = make({{"x", "3.9"}});
    derived->setMember(name("__proto__"), object(base), 0);
    Zunder::SPOINT point{};
    EXPECT_FALSE(readPoint(*player, object(derived), point));
    EXPECT_EQ(point.x, 3);
}

TEST_F(NativeArgumentsTest, ColourTransformsFromDoublesKeepSixteenBits) {
    const double values[8] = {1.0, -255, 0.5, 10.9, 0, 0, 1, 0};
    Zunder::ColorTransform out;
    colorTransformFromDoubles(values, out);
    EXPECT_EQ(out.pairs[Zunder::ColorTransform::kRed].multiplier, 256);
    EXPECT_EQ(out.pairs[Zunder::ColorTransform::kRed].offset, -255);
    EXPECT_EQ(out.pairs[Zunder::ColorTransform::kGreen].multiplier, 128);
    EXPECT_EQ(out.pairs[Zunder::ColorTransform::kGreen].offset, 10);
    EXPECT_EQ(out.pairs[Zunder::ColorTransform::kBlue].multiplier, 0);
    EXPECT_EQ(out.flags, Zunder::ColorTransform::kMultipliersAndOffsets);
}

TEST_F(NativeArgumentsTest, CopiesHoldPlainNumbersOfTheListedMembersAndElements) {
    ScriptObject* source = make({{"x", "'12"}, {"width", "3"}, {"other", "1"}});
    ScriptAtom slot = object(source);
    copyRectNumbers(*player, slot);
    ASSERT_NE(objectOf(slot), source);
    EXPECT_EQ(objectOf(slot)->kind, kArrayObjectKind);
    EXPECT_EQ(member(slot, "x"), "12");
    EXPECT_EQ(objectOf(slot)->findOwnMemberByName("x")->value.get().kind(), kIntegerKind);
    EXPECT_EQ(member(slot, "width"), "3");
    EXPECT_EQ(member(slot, "y"), "absent");
    EXPECT_EQ(member(slot, "other"), "absent");
    ScriptAtom primitive = ScriptAtom::undefined();
    copyRectNumbers(*player, primitive);
    EXPECT_TRUE(primitive.isUndefined());

    ScriptObject* array = player->createArray(0);
    array->appendElement(number(1.5), 0);
    array->appendElement(numberObject(7), 0);
    ScriptAtom numbers = object(array);
    EXPECT_EQ(copyNumberArray(*player, numbers, -1), 2);
    EXPECT_EQ(elements(numbers), "1.5,7");
    ScriptAtom second = ScriptAtom::undefined();
    objectOf(numbers)->getElementAt(1, second);
    EXPECT_EQ(second.kind(), kIntegerKind);  // made a number
    EXPECT_EQ(objectOf(numbers)->getLength(), 2);
    ScriptAtom longer = object(array);
    EXPECT_EQ(copyNumberArray(*player, longer, 3), 3);
    EXPECT_EQ(elements(longer), "1.5,7,undefined");
    ScriptAtom none = ScriptAtom::null();
    EXPECT_EQ(copyNumberArray(*player, none, -1), -1);
    EXPECT_TRUE(none.isNull());
    ScriptAtom ofLength = object(array);
    copyNumberArrayOfLength(*player, ofLength, 0);
    EXPECT_EQ(objectOf(ofLength)->getLength(), 2);
}

TEST_F(NativeArgumentsTest, FileFilterRecordsNeedDescriptionAndExtensionTogether) {
    ScriptObject* list = player->createArray(0);
    list->appendElement(
        make({{"description", "'Images"}, {"extension", "'*.png"}, {"macType", "'PNGf"}})->atom(), 0);
    list->appendElement(make({{"description", "'Alone"}})->atom(), 0);
    list->appendElement(text("plain"), 0);
    ScriptAtom slot = object(list);
    copyFileFilterList(*player, slot);
    ScriptObject* copy = objectOf(slot);
    ASSERT_NE(copy, nullptr);
    ScriptAtom first = ScriptAtom::undefined(), second = ScriptAtom::undefined(),
               third = ScriptAtom::undefined();
    copy->getElementAt(0, first);
    copy->getElementAt(1, second);
    copy->getElementAt(2, third);
    EXPECT_EQ(member(first, "description"), "Images");
    EXPECT_EQ(member(first, "extension"), "*.png");
    EXPECT_EQ(member(first, "macType"), "PNGf");
    EXPECT_EQ(member(second, "description"), "absent");
    EXPECT_EQ(textOf(third), "plain");
}

TEST_F(NativeArgumentsTest, LevelNumbersAndPathsNameClips) {
    load(nestedClips(7));
    struct Case {
        const char* entry;
        std::string clip;  // the target path of the clip found, or "null"
    } cases[] = {
        {"0", "_level0"},     {"0.9", "_level0"},
        {"2", "null"},        {"'outer.inner", "_level0.outer.inner"},
        {"'missing", "null"}, {"undefined", "null"},
        {"null", "null"},
    };
    for (const Case& c : cases) {
        ScriptAtom slot = value(c.entry);
        levelOrPathToClip(*player, movie, slot);
        coreplayer::ScriptThread* found = timelineOfValue(*player, slot);
        EXPECT_EQ(found           ? player->getTargetPath(found->rootObject, '.')
                  : slot.isNull() ? "null"
                                  : "other",
                  c.clip)
            << c.entry;
    }
    ScriptAtom clip = clipValue(outer());
    levelOrPathToClip(*player, movie, clip);
    EXPECT_EQ(timelineOfValue(*player, clip), outer()->timeline.get());

    NativeCallInfo call{};
    call.player = player.get();
    call.movie = movie;
    ScriptAtom path = text("outer");
    pathToClip(call, path);
    EXPECT_EQ(timelineOfValue(*player, path), outer()->timeline.get());
    ScriptAtom other = number(4);
    pathToClip(call, other);
    EXPECT_EQ(textOf(other), "4");  // not a path: unchanged
    EXPECT_EQ(clipCharacterArgument(call, text("outer")), outer()->character);
    EXPECT_EQ(clipCharacterArgument(call, text("nowhere")), nullptr);
    EXPECT_EQ(bitmapArgument(call, text("outer"), false), nullptr);  // a sprite is no bitmap
}

}  // namespace avm1
