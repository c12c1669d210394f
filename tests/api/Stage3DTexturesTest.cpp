// Textures from scripts over the recording backend: the factories' checks in order with
// their ids, the upload rules of Texture, CubeTexture and RectangleTexture (sizes,
// levels, sides, formats) with what reaches the core, the sampler and render-target
// bindings, and disposal.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/display3D/CubeTexture3DObject.h"
#include "api/display3D/RectangleTexture3DObject.h"
#include "api/display3D/Texture3DObject.h"
#include "stage3d/core/TextureCore.h"
#include "tests/api/Stage3DWorld.h"

namespace Quenvar {
namespace {

using stage3dtest::StoredTexture;

// Short names for the error class ids that the rows below compare with Raised::classId, so each
// expectation fixes the class of the error as well as its number.
constexpr int kError = Toplevel::kErrorClass, kRange = Toplevel::kRangeErrorClass,
              kArgument = Toplevel::kArgumentErrorClass, kType = Toplevel::kTypeErrorClass;

// Each test starts with a ready context from SetUp. Textures are made through the script-visible
// factories, and the core accessors then reach the recording resource behind the script object, so
// a test can compare what the script passed with what arrived below.
class Stage3DTexturesTest : public Stage3DWorld {
protected:
    // The result is not checked here, so the helper also serves the rows that expect the factory
    // to raise. The last argument is the number of streaming levels, fixed at 0; tests of that
    // number call createTexture themselves.
    Atom texture2D(int32_t width, int32_t height, const char* format = "bgra") {
        return call(context, "createTexture",
                    {intToAtom(width), intToAtom(height), text(format), kFalseAtom, intToAtom(0)});
    }
    Atom cube(int32_t size, const char* format = "bgra") {
        return call(context, "createCubeTexture", {intToAtom(size), text(format), kFalseAtom, intToAtom(0)});
    }
    // Unlike the other two factories, this one takes no streaming level count.
    Atom rectangle(int32_t width, int32_t height, const char* format = "bgra") {
        return call(context, "createRectangleTexture",
                    {intToAtom(width), intToAtom(height), text(format), kFalseAtom});
    }
    // Both casts are unchecked: the atom must hold a Texture3DObject whose resource came from the
    // recording backend. An atom from cube() or rectangle() needs its own accessor below, since a
    // wrong static_cast here is undefined behaviour, not a test failure.
    StoredTexture<stage3d::Texture2DCore>* core2D(Atom texture) {
        return static_cast<StoredTexture<stage3d::Texture2DCore>*>(
            static_cast<Texture3DObject*>(atomObject(texture))->resource());
    }
    StoredTexture<stage3d::CubeTextureCore>* coreCube(Atom texture) {
        return static_cast<StoredTexture<stage3d::CubeTextureCore>*>(
            static_cast<CubeTexture3DObject*>(atomObject(texture))->resource());
    }
    StoredTexture<stage3d::RectangleTextureCore>* coreRectangle(Atom texture) {
        return static_cast<StoredTexture<stage3d::RectangleTextureCore>*>(
            static_cast<RectangleTexture3DObject*>(atomObject(texture))->resource());
    }
    Atom zeros(size_t count) { return bytes(std::vector<uint8_t>(count, 0)); }
    // The fill is an 0xAARRGGBB word and goes in as a number because an opaque colour such as
    // 0xFF102030 is above the largest int32_t.
    Atom bitmapData(int32_t width, int32_t height, uint32_t fill) {
        return keep(construct(definition("BitmapData", "vantor.display"),
                              {intToAtom(width), intToAtom(height), kTrueAtom, number(fill)}));
    }
    // Starts from a default BehaviourSwitches and applies the whole set, so both flags must be
    // given on every call and any other switch goes back to its default. It acts on
    // platform->made, so the context must exist already.
    void strict(bool formats, bool mipLevels) {
        stage3d::Context3DCore::BehaviourSwitches switches;
        switches.strictFormats = formats;
        switches.strictMipLevels = mipLevels;
        platform->made->applyBehaviourSwitches(switches);
    }

    // One refused call: the body is run by expectRows and must raise exactly this class and id.
    struct Row {
        const char* what;
        std::function<void()> body;
        int classId;
        int32_t errorId;
    };
    // Runs the rows in order against the same objects. The checks are EXPECT, so one wrong row
    // doesn't hide the rest, but a body that wrongly succeeds leaves its effect in place for later
    // rows and for the code after them.
    void expectRows(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            const Raised error = raised(row.body);
            EXPECT_EQ(error.errorId, row.errorId) << row.what << ": " << error.message;
            EXPECT_EQ(error.classId, row.classId) << row.what << ": " << error.message;
        }
    }

    void SetUp() override {
        Stage3DWorld::SetUp();
        context = readyContext();
    }
    Atom context = kUndefinedAtom;
};

// A context of the smallest profile.
class Stage3DConstrainedTexturesTest : public Stage3DTexturesTest {
protected:
    // Calls Stage3DWorld::SetUp directly and skips the parent's, which would already fetch a
    // context through readyContext; the profile has to be chosen first.
    void SetUp() override {
        Stage3DWorld::SetUp();
        // The device profile and the listener must be in place before the request. The context is
        // read only after poll.
        platform->deviceProfile = uint32_t(stage3d::Profile::BaselineConstrained);
        listenForContext(stage3D());
        call(stage3D(), "requestContext3D", {text("auto"), text("baselineConstrained")});
        poll();
        context = get(stage3D(), "context3D");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a context
        // that is not an object.
        ASSERT_TRUE(isObjectAtom(context));
    }
};

TEST_F(Stage3DTexturesTest, FactoriesRaiseTheFirstBrokenRuleWithItsId) {
    // Most sizes are picked so that the expected rule decides: 8192 and 2048 are powers of two and
    // break only the size limit. The height -4 is no power of two either, yet must report the sign
    // rule, 3681, which shows that this rule comes first.
    const std::vector<Row> rows = {
        {"unknown format", [&] { texture2D(4, 4, "rgba"); }, kArgument, 2008},
        {"zero width", [&] { texture2D(0, 4); }, kArgument, 3681},
        {"negative height", [&] { texture2D(4, -4); }, kArgument, 3681},
        {"not a power of two", [&] { texture2D(6, 4); }, kArgument, 3682},
        {"above the largest side", [&] { texture2D(8192, 4); }, kArgument, 3683},
        {"compressed below a block", [&] { texture2D(2, 8, "compressed"); }, kArgument, 3745},
        {"negative streaming levels",
         [&] {
             call(context, "createTexture",
                  {intToAtom(4), intToAtom(4), text("bgra"), kFalseAtom, intToAtom(-1)});
         },
         kError, 2004},
        {"as many streaming levels as levels",
         [&] {
             // 256 x 128 has nine levels, with widths 256, 128, 64, 32, 16, 8, 4, 2 and 1, so nine
             // streaming levels are one too many.
             call(context, "createTexture",
                  {intToAtom(256), intToAtom(128), text("bgra"), kFalseAtom, intToAtom(9)});
         },
         kArgument, 3711},
        {"cube above 1024", [&] { cube(2048); }, kArgument, 3705},
        {"cube of no power of two", [&] { cube(12); }, kArgument, 3682},
        {"rectangle of zero height", [&] { rectangle(5, 0); }, kArgument, 3681},
        {"rectangle of a compressed format", [&] { rectangle(5, 3, "compressed"); }, kArgument, 3762},
        {"rectangle above the largest side", [&] { rectangle(4097, 3); }, kArgument, 3766},
    };
    expectRows(rows);
    const Raised big = raised([&] { texture2D(8192, 4); });
    EXPECT_EQ(big.message, "Error #3683: Texture too big (max is 4096x4096).");
    // The accepted side of the limits: eight streaming levels of nine, a cube of exactly 1024, and
    // a rectangle whose sides are not powers of two.
    call(context, "createTexture", {intToAtom(256), intToAtom(128), text("bgra"), kFalseAtom, intToAtom(8)});
    EXPECT_TRUE(isObjectAtom(cube(1024)));
    EXPECT_TRUE(isObjectAtom(rectangle(5, 3)));
}

TEST_F(Stage3DConstrainedTexturesTest, ProfilesLimitFormatsAndRectangles) {
    // The 4 x 4 size is one the unconstrained fixture accepts, so the profile is what refuses
    // these calls.
    const std::vector<Row> rows = {
        {"half floats need standard", [&] { texture2D(4, 4, "rgbaHalfFloat"); }, kArgument, 3759},
        {"rectangles need baseline", [&] { rectangle(4, 4); }, kError, 3782},
    };
    expectRows(rows);
}

TEST_F(Stage3DTexturesTest, ByteArrayUploadsCheckLevelsAndSizesBeforeTheCoreSeesThem) {
    const Atom texture = texture2D(2, 1);
    const Atom big = zeros(64);
    // Level 0 of a 2 x 1 texture needs 2 * 1 * 4 = 8 bytes, so seven are one short, and offset 64
    // into 64 bytes leaves none. The levels are 0 and 1, so level 2 equals the level count; it is
    // refused here because level checks start out strict.
    const std::vector<Row> rows = {
        {"null data",
         [&] {
             call(texture, "uploadFromByteArray", {kNullObjectAtom, intToAtom(0)});
         },
         kType, 2007},
        {"level count with strict levels",
         [&] {
             call(texture, "uploadFromByteArray", {big, intToAtom(0), intToAtom(2)});
         },
         kArgument, 3674},
        {"offset at the end",
         [&] {
             call(texture, "uploadFromByteArray", {big, intToAtom(64)});
         },
         kRange, 3669},
        {"one byte short",
         [&] {
             call(texture, "uploadFromByteArray", {zeros(7), intToAtom(0)});
         },
         kRange, 3669},
    };
    expectRows(rows);
    // The rows must have been stopped by the argument checks, before anything was recorded by the
    // core.
    EXPECT_TRUE(core2D(texture)->uploads.empty());
    // Level 1 of 2 x 1 is 1 x 1: four bytes.
    call(texture, "uploadFromByteArray", {bytes({1, 2, 3, 4}), intToAtom(0), intToAtom(1)});
    // The level count itself passes while levels are not strict; one more never does.
    strict(true, false);
    // The same call as in the row above, now accepted because only the level switch was turned
    // off.
    call(texture, "uploadFromByteArray", {big, intToAtom(0), intToAtom(2)});
    const Raised beyond = raised([&] {
        call(texture, "uploadFromByteArray", {big, intToAtom(0), intToAtom(3)});
    });
    EXPECT_EQ(beyond.errorId, 3674);
    const auto& uploads = core2D(texture)->uploads;
    // Only the two accepted calls are recorded, level 1 first and then level 2; the refused level
    // 3 left no entry.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].level, 1u);
    EXPECT_EQ(uploads[0].width, 1);
    EXPECT_EQ(uploads[0].height, 1);
    EXPECT_EQ(uploads[0].rowBytes, 4);
    EXPECT_EQ(uploads[0].bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(uploads[0].format, 1u);
    // The plain upload runs on the calling thread, unlike the Async variant.
    EXPECT_FALSE(uploads[0].onWorker);
}

TEST_F(Stage3DTexturesTest, CompressedTexturesTakeRawPixelsOnlyWithStrictFormats) {
    const Atom texture = texture2D(4, 4, "compressed");
    const Atom bitmap = bitmapData(4, 4, 0xFF00FF00);
    // Formats are strict at this point. Raw pixels for 4 x 4 take 4 * 4 * 4 = 64 bytes, with rows
    // of 16.
    call(texture, "uploadFromByteArray", {zeros(64), intToAtom(0)});
    const auto& uploads = core2D(texture)->uploads;
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].format, 1u) << "raw data of a compressed texture is 32-bit pixels";
    EXPECT_EQ(uploads[0].rowBytes, 16);
    // One upload is bracketed by exactly one begin and one end on the core.
    EXPECT_EQ(core2D(texture)->begins, 1);
    EXPECT_EQ(core2D(texture)->ends, 1);
    // A refused upload is a format mismatch while formats are strict, silent otherwise.
    core2D(texture)->uploadAnswer = false;
    EXPECT_EQ(raised([&] { call(texture, "uploadFromBitmapData", {bitmap}); }).errorId, 3675);
    strict(false, true);
    // Level 99, and one byte at level 9, would break the level and size rules too. Getting 3675
    // shows that the format refusal comes before them, while the null check still comes before the
    // format refusal.
    const std::vector<Row> rows = {
        {"bitmap",
         [&] {
             call(texture, "uploadFromBitmapData", {bitmap, intToAtom(99)});
         },
         kArgument, 3675},
        {"bytes",
         [&] {
             call(texture, "uploadFromByteArray", {zeros(1), intToAtom(9)});
         },
         kArgument, 3675},
        {"null still first", [&] { call(texture, "uploadFromBitmapData", {kNullObjectAtom}); }, kType, 2007},
    };
    expectRows(rows);
    const Atom plain = texture2D(4, 4);
    // With formats not strict, a core that answers false raises nothing. The recorded entry proves
    // that the call did get as far as the core and was not dropped earlier.
    core2D(plain)->uploadAnswer = false;
    call(plain, "uploadFromBitmapData", {bitmap});
    EXPECT_EQ(core2D(plain)->uploads.size(), 1u);
}

TEST_F(Stage3DTexturesTest, BitmapUploadsHandTheCanvasPixelsToTheCore) {
    const Atom texture = texture2D(4, 2);
    // The bitmap is one pixel narrower than the texture on purpose, so the recorded width tells
    // whether the bitmap's own size was passed down.
    call(texture, "uploadFromBitmapData", {bitmapData(3, 2, 0xFF102030)});
    const auto& uploads = core2D(texture)->uploads;
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].width, 3) << "the core crops or pads, not the native";
    EXPECT_EQ(uploads[0].height, 2);
    EXPECT_EQ(uploads[0].format, 1u);
    ASSERT_GE(uploads[0].bytes.size(), 4u);
    // The word 0xFF102030 arrives as the bytes 30 20 10 FF, that is blue, green, red, alpha.
    EXPECT_EQ(uploads[0].bytes[0], 0x30);
    EXPECT_EQ(uploads[0].bytes[1], 0x20);
    EXPECT_EQ(uploads[0].bytes[2], 0x10);
    EXPECT_EQ(uploads[0].bytes[3], 0xFF);
    // A disposed bitmap is still a non-null object, so it gets past the null check and must raise
    // its own error, 2015.
    const Atom disposedBitmap = bitmapData(2, 2, 0);
    call(disposedBitmap, "dispose");
    EXPECT_EQ(raised([&] { call(texture, "uploadFromBitmapData", {disposedBitmap}); }).errorId, 2015);
}

TEST_F(Stage3DTexturesTest, CubeUploadsCheckTheSideBeforeTheLevelAndSizeEachSide) {
    // A cube of side 4 has levels 4, 2 and 1, so level 3 is the first one beyond. One side of
    // level 0 takes 4 * 4 * 4 = 64 bytes.
    const Atom texture = cube(4);
    // Large enough for any side and level used here, so rows that pass it cannot fail for lack of
    // data.
    const Atom big = zeros(1024);
    const std::vector<Row> rows = {
        {"null before the side",
         [&] {
             // The arguments are data, offset, side and level. Side 6 is invalid as well, so 2007
             // shows that null is checked first.
             call(texture, "uploadFromByteArray", {kNullObjectAtom, intToAtom(0), intToAtom(6)});
         },
         kType, 2007},
        {"side 6 with data enough",
         [&] {
             call(texture, "uploadFromByteArray", {big, intToAtom(0), intToAtom(6)});
         },
         kArgument, 3673},
        {"bitmap side 6",
         [&] {
             // Bitmap uploads have no offset, so the side is the second argument here and not the
             // third.
             call(texture, "uploadFromBitmapData", {bitmapData(4, 4, 0), intToAtom(6)});
         },
         kArgument, 3673},
        {"level beyond",
         [&] {
             call(texture, "uploadFromByteArray", {big, intToAtom(0), intToAtom(5), intToAtom(3)});
         },
         kArgument, 3674},
        {"short side",
         [&] {
             call(texture, "uploadFromByteArray", {zeros(63), intToAtom(0), intToAtom(1)});
         },
         kRange, 3669},
    };
    expectRows(rows);
    // Side 5 is the last valid one, and level 1 of a cube of 4 is 2 pixels wide.
    call(texture, "uploadFromByteArray", {big, intToAtom(0), intToAtom(5), intToAtom(1)});
    const auto& uploads = coreCube(texture)->uploads;
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].face, 5u);
    EXPECT_EQ(uploads[0].level, 1u);
    EXPECT_EQ(uploads[0].width, 2);
}

TEST_F(Stage3DTexturesTest, RectangleUploadsCheckTheirSizeBeforeTheirContext) {
    const Atom texture = rectangle(3, 2);
    // A 3 x 2 rectangle needs 3 * 2 * 4 = 24 bytes. The two extra bytes are skipped by offset 2,
    // so the upload ends exactly at the end of the data.
    const Atom exact = bytes(std::vector<uint8_t>(2 + 24, 7));
    call(texture, "uploadFromByteArray", {exact, intToAtom(2)});
    const auto& uploads = coreRectangle(texture)->uploads;
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].rowBytes, 12);
    EXPECT_EQ(uploads[0].width, 3);
    // A failed core upload is silent.
    coreRectangle(texture)->uploadAnswer = false;
    call(texture, "uploadFromBitmapData", {bitmapData(7, 7, 0)});
    // Offset 26 leaves no bytes. The size error is raised even though the core is set to refuse
    // uploads.
    EXPECT_EQ(raised([&] { call(texture, "uploadFromByteArray", {exact, intToAtom(26)}); }).errorId, 3669);
    call(context, "dispose");
    // With the context gone, eight bytes are still reported as too short, 3669; only data of
    // sufficient size gets as far as the context check and its 3694.
    EXPECT_EQ(raised([&] { call(texture, "uploadFromByteArray", {zeros(8), intToAtom(0)}); }).errorId, 3669);
    EXPECT_EQ(raised([&] { call(texture, "uploadFromByteArray", {exact, intToAtom(0)}); }).errorId, 3694);
}

TEST_F(Stage3DTexturesTest, DisposalSilencesUploadsAndAGoneContextRaises3694) {
    const Atom texture = texture2D(4, 4);
    const Atom other = texture2D(4, 4);
    call(texture, "dispose");
    // A second dispose must be harmless.
    call(texture, "dispose");
    // One byte is far below the 64 that a 4 x 4 texture needs, yet nothing is raised: a disposed
    // texture ignores the upload before its size is looked at.
    call(texture, "uploadFromByteArray", {zeros(1), intToAtom(0)});
    call(texture, "uploadFromBitmapData", {bitmapData(1, 1, 0)});
    call(context, "dispose");
    // This texture was not disposed itself, and its data has the full 64 bytes, so the missing
    // context is the only thing left to report. Disposing it afterwards must still work.
    EXPECT_EQ(raised([&] { call(other, "uploadFromByteArray", {zeros(64), intToAtom(0)}); }).errorId, 3694);
    call(other, "dispose");
}

TEST_F(Stage3DTexturesTest, SamplersAndRenderTargetsTakeEachKindOfTexture) {
    const Atom flat = texture2D(4, 4), box = cube(4), wide = rectangle(3, 5);
    RecordingContext3D* backend = platform->made;
    call(context, "setTextureAt", {intToAtom(0), flat});
    call(context, "setTextureAt", {intToAtom(1), box});
    call(context, "setTextureAt", {intToAtom(2), wide});
    // Compares pointers: the sampler slot must hold the very core resource that belongs to the
    // script's texture.
    EXPECT_EQ(backend->renderState().textures[0], core2D(flat));
    EXPECT_EQ(backend->renderState().textures[1], coreCube(box));
    EXPECT_EQ(backend->renderState().textures[2], coreRectangle(wide));
    // Null unbinds the sampler and is not an error, unlike null data in an upload.
    call(context, "setTextureAt", {intToAtom(0), kNullObjectAtom});
    EXPECT_EQ(backend->renderState().textures[0], nullptr);
    // Each call breaks one limit. A 2D texture and a rectangle have only surface 0, while a cube's
    // surfaces are its sides 0 to 5; the id differs for each kind of texture.
    const std::vector<Row> rows = {
        {"2D surface 1",
         [&] {
             call(context, "setRenderToTexture", {flat, kFalseAtom, intToAtom(0), intToAtom(1)});
         },
         kArgument, 3771},
        {"cube surface 6",
         [&] {
             call(context, "setRenderToTexture", {box, kFalseAtom, intToAtom(0), intToAtom(6)});
         },
         kArgument, 3772},
        {"rectangle surface 1",
         [&] {
             call(context, "setRenderToTexture", {wide, kFalseAtom, intToAtom(0), intToAtom(1)});
         },
         kArgument, 3773},
        {"output 4",
         [&] {
             call(context, "setRenderToTexture",
                  {flat, kFalseAtom, intToAtom(0), intToAtom(0), intToAtom(4)});
         },
         kArgument, 3770},
        {"sampler 16",
         [&] {
             call(context, "setTextureAt", {intToAtom(16), flat});
         },
         kRange, 2006},
    };
    expectRows(rows);
    // Surface 5 is the highest one a cube accepts. No output index is given, so the target is
    // recorded at index 0.
    call(context, "setRenderToTexture", {box, kTrueAtom, intToAtom(0), intToAtom(5)});
    EXPECT_EQ(backend->renderState().targets[0].texture, coreCube(box));
    EXPECT_EQ(backend->renderState().targets[0].surfaceSelector, 5u);
}

}  // namespace
}  // namespace Quenvar
