// ColorTransform objects as values, and Transform objects as live views of a clip's
// matrix and colour transform.

#include <gtest/gtest.h>

#include <string>

#include "avm1/natives/NativeArguments.h"
#include "base/geom/ColorTransform.h"
#include "display/list/DisplayList.h"
#include "tests/avm1/MovieClipNativesFixture.h"

namespace avm1 {

namespace {

using ClipIndex = MovieClipMethod;
using coreplayer::SObject;
using Zunder::ColorTransform;

// ColorTransform indexes.
namespace Color {
// Exercises two native handlers by method index, with index 0 as the constructor. A ColorTransform
// object carries its own numbers, while a Transform object refers to a clip, so its setters show
// up in the clip's matrix and colour transform and its getters read them back. The tests build
// both kinds by running the constructor on a plain object with the constructing flag set, then
// compare script-side values with the clip's stored fields. Clip tests must load a movie and
// install the geometry classes before they read matrices or colour transforms through a Transform.
constexpr uint64_t kConcat = 1;
// Accessors come in pairs: a getter has an odd index and its setter the next even one.
constexpr uint64_t kGetAlphaMultiplier = 101, kSetAlphaMultiplier = 102;
constexpr uint64_t kGetRedMultiplier = 103, kSetRedMultiplier = 104;
constexpr uint64_t kGetGreenMultiplier = 105;
constexpr uint64_t kGetBlueMultiplier = 107;
constexpr uint64_t kGetAlphaOffset = 109;
constexpr uint64_t kGetRedOffset = 111, kSetRedOffset = 112;
constexpr uint64_t kGetGreenOffset = 113;
constexpr uint64_t kGetBlueOffset = 115, kSetBlueOffset = 116;
constexpr uint64_t kGetRgb = 117, kSetRgb = 118;
}  // namespace Color
// Transform indexes.
namespace View {
// The same odd and even pairing holds here, though the names are not listed in numeric order: 103
// and 104 are the concatenated matrix.
constexpr uint64_t kGetMatrix = 101, kSetMatrix = 102, kGetColorTransform = 105, kSetColorTransform = 106,
                   kGetConcatenatedColorTransform = 107, kSetConcatenatedMatrix = 104,
                   kGetConcatenatedMatrix = 103, kGetPixelBounds = 109;
}  // namespace View

class TransformNativesTest : public MovieClipNativesTest {
protected:
    // Records the `this` value left after the call, which is how the constructor tests see whether
    // construction succeeded.
    ScriptAtom callNative(NativeHandler handler, ScriptAtom self, uint64_t index, ValueList args = {},
                          bool constructing = false) {
        return callHandler(handler, self, index, args, constructing, &lastThis);
    }
    // The constructor turns the plain object into a ColorTransform in place, so the object passed
    // as `this` is the one returned.
    ScriptObject* newColorTransform(ValueList args = {}) {
        ScriptObject* self = player->createObject(0);
        callNative(colorTransformNativeHandler, object(self), 0, args, true);
        return self;
    }
    double member(ScriptObject* self, uint64_t getter) {
        return player->atomToNumber(callNative(colorTransformNativeHandler, object(self), getter), 0);
    }
    void set(ScriptObject* self, uint64_t setter, ScriptAtom value) {
        ValueList args;
        args.items[args.count++] = value;
        callNative(colorTransformNativeHandler, object(self), setter, args);
    }
    // Takes the clip itself as the only argument; a text naming the clip is refused, as the
    // constructor test shows.
    ScriptObject* newTransform(SObject* clip) {
        ScriptObject* self = player->createObject(0);
        ValueList args;
        args.items[args.count++] = clipValue(clip);
        callNative(transformNativeHandler, object(self), 0, args, true);
        return self;
    }
    // Getters also come through here with an undefined argument, so their argument list has one
    // entry rather than none.
    ScriptAtom transformCall(ScriptObject* self, uint64_t index, ScriptAtom argument) {
        ValueList args;
        args.items[args.count++] = argument;
        return callNative(transformNativeHandler, object(self), index, args);
    }
    // `vantor.geom` with Rectangle, a Matrix that keeps its six arguments as members and
    // the native ColorTransform.
    void installClasses() {
        ScriptObject* geom = installGeometryPackage();
        // Captures nothing and reaches the player through `info`, so it can serve as a plain
        // native function.
        auto matrix = [](NativeCallInfo& info) {
            ScriptObject* self = objectOf(info.thisValue);
            // This order is the contract with the caller of the class: the first argument becomes
            // "a" and the sixth "ty". The tests read matrix results back by these names.
            const char* names[] = {"a", "b", "c", "d", "tx", "ty"};
            for (uint32_t i = 0; i < 6 && self; ++i)
                self->setMember(info.player->nameOf(names[i]), info.arg(i), 0);
        };
        geom->setMember(name("Matrix"), object(nativeFunction(matrix)), 0);
        geom->setMember(name("ColorTransform"), object(nativeFunction(colorTransformNativeHandler)), 0);
    }
    double numberMember(ScriptObject* self, const char* memberName) {
        ScriptMember* found = self ? self->findOwnMemberByName(memberName) : nullptr;
        // -999 stands for a null object or a member that is absent, so a missing result fails the
        // comparison instead of crashing. Do not use it as an expected value.
        return found ? player->atomToNumber(found->value.get(), 0) : -999;
    }

    // Overwritten by every `callNative`, including those made by the helpers, so read it straight
    // after the call of interest.
    ScriptAtom lastThis;
};

TEST_F(TransformNativesTest, ColorTransformsConstructFromEightNumbersMultipliersFirst) {
    // The order is red, green, blue and alpha multipliers, then the four offsets in the same
    // order; the fifth number, 10, is therefore the red offset.
    ScriptObject* made = newColorTransform(values({"2", "1", "1", "1", "10", "0", "0", "0"}));
    EXPECT_EQ(made->kind, kColorTransformObjectKind);
    EXPECT_EQ(member(made, Color::kGetRedMultiplier), 2);
    EXPECT_EQ(member(made, Color::kGetRedOffset), 10);
    double read[8];
    ASSERT_TRUE(readColorTransformObject(object(made), read));
    // The native reader interleaves what the constructor takes in two groups: slot 0 is the red
    // multiplier and slot 1 the red offset.
    EXPECT_EQ(read[0], 2);
    EXPECT_EQ(read[1], 10);

    // Seven numbers, a non-ColorTransform single argument and no arguments: the identity.
    for (ScriptObject* identity : {newColorTransform(values({"2", "2", "2", "2", "5", "5", "5"})),
                                   newColorTransform(values({"'x"})), newColorTransform()}) {
        // Identity means multipliers of 1 and offsets of 0; a list of seven is ignored as a whole,
        // not used in part.
        EXPECT_EQ(member(identity, Color::kGetRedMultiplier), 1);
        EXPECT_EQ(member(identity, Color::kGetAlphaMultiplier), 1);
        EXPECT_EQ(member(identity, Color::kGetBlueOffset), 0);
    }

    // One ColorTransform argument is copied.
    ScriptObject* copy = newColorTransform(ValueList{{object(made)}, 1});
    EXPECT_EQ(member(copy, Color::kGetRedMultiplier), 2);
    EXPECT_EQ(member(copy, Color::kGetRedOffset), 10);

    // Not constructing, or on an object that is no plain object: nothing is made.
    ScriptObject* plain = player->createObject(0);
    // The eight numbers are valid, so only the missing constructing flag keeps the object plain.
    callNative(colorTransformNativeHandler, object(plain), 0,
               values({"1", "1", "1", "1", "0", "0", "0", "0"}));
    EXPECT_EQ(plain->kind, kPlainObjectKind);
    EXPECT_FALSE(readColorTransformObject(object(plain), read));
    EXPECT_TRUE(
        callNative(colorTransformNativeHandler, object(plain), Color::kGetRedMultiplier).isUndefined());
}

TEST_F(TransformNativesTest, AccessorsStoreNumbersAndRgbPacksTheOffsets) {
    ScriptObject* made = newColorTransform();
    set(made, Color::kSetRedMultiplier, number(-3.5));
    set(made, Color::kSetAlphaMultiplier, text("0.25"));
    EXPECT_EQ(member(made, Color::kGetRedMultiplier), -3.5);
    EXPECT_EQ(member(made, Color::kGetAlphaMultiplier), 0.25);
    // An empty argument list leaves the stored -3.5 alone rather than storing an undefined value
    // converted to a number.
    callNative(colorTransformNativeHandler, object(made), Color::kSetRedMultiplier);  // no argument
    EXPECT_EQ(member(made, Color::kGetRedMultiplier), -3.5);

    set(made, Color::kSetAlphaMultiplier, number(0.5));
    set(made, Color::kSetRgb, number(double(0x7F123456)));
    // 0x7F123456 splits into 0x12, 0x34 and 0x56; the top byte 0x7F is dropped and does not reach
    // the alpha offset.
    EXPECT_EQ(member(made, Color::kGetRedOffset), 0x12);
    EXPECT_EQ(member(made, Color::kGetGreenOffset), 0x34);
    EXPECT_EQ(member(made, Color::kGetBlueOffset), 0x56);
    // Setting rgb zeroes the three colour multipliers, so the offsets alone decide the colour. The
    // alpha multiplier keeps the 0.5 set just before.
    EXPECT_EQ(member(made, Color::kGetRedMultiplier), 0);
    EXPECT_EQ(member(made, Color::kGetGreenMultiplier), 0);
    EXPECT_EQ(member(made, Color::kGetBlueMultiplier), 0);
    EXPECT_EQ(member(made, Color::kGetAlphaMultiplier), 0.5);
    EXPECT_EQ(member(made, Color::kGetAlphaOffset), 0);
    EXPECT_EQ(member(made, Color::kGetRgb), 0x123456);

    // The getter does not mask the offsets.
    set(made, Color::kSetRedOffset, number(300.9));
    set(made, Color::kSetBlueOffset, number(-1));
    // 300.9 counts as 300 in the packed value. The blue -1 has all bits set, so combining it by OR
    // makes the whole result -1.
    EXPECT_EQ(member(made, Color::kGetRgb), double(int32_t(300 * 65536 + 0x34 * 256) | -1));
    set(made, Color::kSetBlueOffset, number(7));
    // 300 needs more than eight bits and spills above the red byte: 19660800 + 13312 + 7 =
    // 19674119.
    EXPECT_EQ(member(made, Color::kGetRgb), 300 * 65536 + 0x34 * 256 + 7);

    // An object argument converts through its valueOf before it is stored.
    ScriptObject* boxed = player->createObject(0);
    // Returns 42, a value found nowhere else in the test, so the offset can only have come from
    // this call.
    auto valueOf = [](NativeCallInfo& info) { info.result.setNumber(info.player->collector(), 42); };
    boxed->setMember(name("valueOf"), object(nativeFunction(valueOf)), 0);
    set(made, Color::kSetRedOffset, object(boxed));
    EXPECT_EQ(member(made, Color::kGetRedOffset), 42);
}

TEST_F(TransformNativesTest, ConcatAppliesTheArgumentFirst) {
    ScriptObject* a = newColorTransform(values({"2", "1", "1", "1", "10", "0", "0", "0"}));
    ScriptObject* b = newColorTransform(values({"3", "1", "1", "0.5", "5", "0", "0", "8"}));
    callNative(colorTransformNativeHandler, object(a), Color::kConcat, ValueList{{object(b)}, 1});
    // The multipliers give 2 * 3 = 6. The red offset is 10 + 2 * 5 = 20, with b's offset scaled by
    // a's multiplier; the opposite order would give 10 * 3 + 5 = 35.
    EXPECT_EQ(member(a, Color::kGetRedMultiplier), 6);
    EXPECT_EQ(member(a, Color::kGetRedOffset), 20);
    EXPECT_EQ(member(a, Color::kGetAlphaMultiplier), 0.5);
    // Alpha follows the same rule: 0 + 1 * 8 = 8.
    EXPECT_EQ(member(a, Color::kGetAlphaOffset), 8);
    callNative(colorTransformNativeHandler, object(a), Color::kConcat, values({"'no"}));
    // A text argument is no ColorTransform, so the earlier product stays.
    EXPECT_EQ(member(a, Color::kGetRedMultiplier), 6);
}

TEST_F(TransformNativesTest, ATransformReadsAndWritesItsClip) {
    load(nestedClips(9));
    // Has to precede the getters below, whose matrix results are read through members that the
    // installed Matrix class stores.
    installClasses();
    ScriptObject* view = newTransform(outer());
    EXPECT_EQ(view->kind, kTransformObjectKind);
    EXPECT_EQ(transformObjectTarget(object(view)), outer());

    ScriptObject* tint = newColorTransform(values({"0.5", "1", "1", "1", "-20", "0", "0", "0"}));
    transformCall(view, View::kSetColorTransform, object(tint));
    const ColorTransform& stored = outer()->aux().colorTransform;
    // The clip keeps multipliers as integers with 256 for 1.0, so 0.5 is stored as 128; offsets
    // are kept as whole numbers.
    EXPECT_EQ(stored.pairs[ColorTransform::kRed].multiplier, 128);
    EXPECT_EQ(stored.pairs[ColorTransform::kRed].offset, -20);
    // Writing through the Transform also marks the clip as controlled by script.
    EXPECT_TRUE(outer()->flags & SObject::kScriptControlled);

    ScriptObject* read = objectOf(transformCall(view, View::kGetColorTransform, ScriptAtom::undefined()));
    ASSERT_NE(read, nullptr);
    // Converts back on reading: 128 / 256 = 0.5.
    EXPECT_EQ(member(read, Color::kGetRedMultiplier), 0.5);
    EXPECT_EQ(member(read, Color::kGetRedOffset), -20);
    ScriptObject* innerView = newTransform(inner());
    ScriptObject* concatenated =
        objectOf(transformCall(innerView, View::kGetConcatenatedColorTransform, ScriptAtom::undefined()));
    ASSERT_NE(concatenated, nullptr);
    // Nothing has tinted the inner clip itself, so this 0.5 comes from its parent.
    EXPECT_EQ(member(concatenated, Color::kGetRedMultiplier), 0.5);

    // Not a ColorTransform: nothing changes.
    transformCall(view, View::kSetColorTransform, object(player->createObject(0)));
    EXPECT_EQ(outer()->aux().colorTransform.pairs[ColorTransform::kRed].multiplier, 128);

    // A plain object is enough for the setter, provided it has the six members; it need not come
    // from the Matrix class.
    ScriptObject* matrix = player->createObject(0);
    for (auto [memberName, value] :
         {std::pair{"a", 2.0}, {"b", 0.0}, {"c", 0.0}, {"d", 1.0}, {"tx", 1.5}, {"ty", -3.0}})
        matrix->setMember(name(memberName), number(value), 0);
    transformCall(view, View::kSetMatrix, object(matrix));
    // Script values are pixels and the clip stores twips, 20 to a pixel: 1.5 becomes 30 and -3
    // becomes -60. The scale in "a" is not multiplied by 20.
    EXPECT_EQ(outer()->matrix.tx, 30);
    EXPECT_EQ(outer()->matrix.ty, -60);
    EXPECT_DOUBLE_EQ(outer()->matrix.getA(), 2.0);
    ScriptObject* readMatrix = objectOf(transformCall(view, View::kGetMatrix, ScriptAtom::undefined()));
    EXPECT_EQ(numberMember(readMatrix, "a"), 2.0);
    EXPECT_EQ(numberMember(readMatrix, "tx"), 1.5);
    EXPECT_EQ(numberMember(readMatrix, "ty"), -3.0);

    // The stage view: the child's matrix after its parent's, and a shape's bounds in
    // pixels, with the stage at one device pixel per 20 twips.
    player->displayList.updateStageMatrix(Zunder::SRECT{0, 400 * 20, 0, 300 * 20}, {0, 400, 0, 300}, 2,
                                          coreplayer::DisplayList::kExactFit);
    ScriptObject* stageMatrix =
        objectOf(transformCall(innerView, View::kGetConcatenatedMatrix, ScriptAtom::undefined()));
    // The inner clip adds nothing of its own here, so its stage matrix equals the one set on the
    // outer clip, translation again in pixels.
    EXPECT_EQ(numberMember(stageMatrix, "a"), 2.0);
    EXPECT_EQ(numberMember(stageMatrix, "tx"), 1.5);
    EXPECT_EQ(numberMember(stageMatrix, "ty"), -3.0);
    // An empty clip's bounds are its origin on the stage in whole pixels.
    ScriptObject* bounds = objectOf(transformCall(view, View::kGetPixelBounds, ScriptAtom::undefined()));
    // The origin lies at 1.5 pixels and is reported as 1.
    EXPECT_EQ(numberMember(bounds, "x"), 1);
    EXPECT_EQ(numberMember(bounds, "y"), -3);
    EXPECT_EQ(numberMember(bounds, "width"), 0);
    EXPECT_EQ(numberMember(bounds, "height"), 0);

    // An unreadable matrix and the read-only members change nothing.
    transformCall(view, View::kSetMatrix, text("no"));
    transformCall(view, View::kSetConcatenatedMatrix, object(matrix));
    EXPECT_EQ(outer()->matrix.tx, 30);

    // The clip's own setter copies another clip's matrix and colour transform.
    SObject* other = child(root(), "Other");
    // One call copies both parts, which the next two checks confirm separately.
    callWith(other, ClipIndex::kSetTransform, {object(view)});
    EXPECT_EQ(other->matrix.tx, 30);
    EXPECT_EQ(other->aux().colorTransform.pairs[ColorTransform::kRed].offset, -20);
    callWith(other, ClipIndex::kSetTransform, {object(tint)});  // no Transform: nothing
    EXPECT_EQ(other->matrix.tx, 30);
}

TEST_F(TransformNativesTest, ATransformOfARemovedClipDoesNothing) {
    load(nestedClips(8));
    installClasses();
    // The export comes first because attachMovie finds the symbol by its exported name.
    exportSprite();
    call(root(), ClipIndex::kAttachMovie, values({"'sym", "'made", "5"}));
    SObject* made = child(root(), "made");
    ASSERT_NE(made, nullptr);
    ScriptObject* view = newTransform(made);
    // Proves that the target resolves while the clip exists, so the null result further down is
    // due to the removal.
    ASSERT_NE(transformObjectTarget(object(view)), nullptr);
    call(made, ClipIndex::kRemoveMovieClip);
    // From here on the raw `made` pointer is not used; only the Transform still refers to the
    // removed clip.
    ASSERT_EQ(child(root(), "made"), nullptr);

    EXPECT_EQ(transformObjectTarget(object(view)), nullptr);
    // 103 and 109 are the concatenated matrix and pixel bounds getters; the casts give the whole
    // list one type.
    for (uint64_t getter : {View::kGetMatrix, uint64_t(103), View::kGetColorTransform,
                            View::kGetConcatenatedColorTransform, uint64_t(109)})
        EXPECT_TRUE(transformCall(view, getter, ScriptAtom::undefined()).isUndefined()) << getter;
    ScriptObject* tint = newColorTransform(values({"0.5", "1", "1", "1", "0", "0", "0", "0"}));
    transformCall(view, View::kSetColorTransform, object(tint));  // no clip to crash on
    callWith(outer(), ClipIndex::kSetTransform, {object(view)});
    // 256 is the untouched multiplier of 1.0: a Transform whose clip is gone leaves the receiving
    // clip as it was.
    EXPECT_EQ(outer()->aux().colorTransform.pairs[ColorTransform::kRed].multiplier, 256);
}

TEST_F(TransformNativesTest, TheConstructorNeedsOneClipWhileConstructing) {
    load(nestedClips(8));
    ScriptObject* self = player->createObject(0);
    ValueList args;
    args.items[args.count++] = clipValue(outer());
    callNative(transformNativeHandler, object(self), 0, args, false);
    // A refused construction leaves `this` undefined, which is the failure signal that these
    // checks rely on.
    EXPECT_TRUE(lastThis.isUndefined());
    EXPECT_EQ(self->kind, kPlainObjectKind);

    // The flag is set this time, but the argument is text: the constructor does not look up a clip
    // by name.
    callNative(transformNativeHandler, object(self), 0, values({"'outer"}), true);
    EXPECT_TRUE(lastThis.isUndefined());
    callNative(transformNativeHandler, object(self), 0, {}, true);
    EXPECT_TRUE(lastThis.isUndefined());
    EXPECT_EQ(transformObjectTarget(object(self)), nullptr);

    // A ColorTransform is no plain object: it stays what it was.
    ScriptObject* tint = newColorTransform();
    // Reuses the list with the valid clip, so only the kind of the object can be the reason for
    // refusal.
    callNative(transformNativeHandler, object(tint), 0, args, true);
    EXPECT_EQ(tint->kind, kColorTransformObjectKind);
}

}  // namespace

}  // namespace avm1
