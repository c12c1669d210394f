// Legacy BitmapData objects: what the constructor refuses, the result codes of the
// methods, and their pixels against the same operation run on a bitmap core directly,
// as the newer script API's BitmapData runs it, so that both script generations agree.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "avm1/natives/LegacyBitmapData.h"
#include "avm1/natives/LegacyFilterArrays.h"
#include "base/geom/ColorARGB.h"
#include "net/security/SecurityContextTable.h"
#include "player/core/RunningSecurityContextScope.h"
#include "player/script/PlayerBitmapHost.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/BlurFilter.h"
#include "tests/avm1/MovieClipNativesFixture.h"

namespace avm1 {
namespace {

using render::BitmapDataCore;
using Zunder::SPOINT;
using Zunder::SRECT;

namespace Bitmap {
// Picks the method inside bitmapDataNativeHandler, which serves them through a single entry point.
// Index 0 is missing here because newBitmap passes it directly to run the constructor. The
// result-code test relies on 30 staying free, as it expects -1 for an index that belongs to no
// method.
constexpr uint64_t kGetPixel = 1, kSetPixel = 2, kFillRect = 3, kCopyPixels = 4, kApplyFilter = 5,
                   kScroll = 6, kThreshold = 7, kPixelDissolve = 9, kGetColorBoundsRect = 13,
                   kPerlinNoise = 14, kDraw = 8, kGetPixel32 = 10, kSetPixel32 = 11, kFloodFill = 12,
                   kColorTransform = 15, kHitTest = 16, kMerge = 18, kNoise = 19, kCopyChannel = 20,
                   kClone = 21, kDispose = 22, kGenerateFilterRect = 23, kCompare = 24, kFromLibrary = 40,
                   kGetWidth = 100, kGetTransparent = 106;
}  // namespace Bitmap

// Tests reach a legacy bitmap in two ways: through bitmapCall, as a script would, and through
// coreOf, which exposes the pixels behind the script object. The expected picture usually comes
// from a second core made by directCore and compared with expectSamePixels.
class BitmapDataNativesTest : public MovieClipNativesTest {
protected:
    // The base SetUp has to run first because the host is built from player. The export entry
    // comes after load, since it looks up character 5 in the movie that load has just brought in.
    void SetUp() override {
        MovieClipNativesTest::SetUp();
        host.emplace(player.get());
        runCode(8);
        load(movieWithBitmap());
        // The description defines the bitmap but gives it no export name, so the entry is added by
        // hand. fromLibrary finds the bitmap under this name.
        movie->exportTable["tile"] = movie->findCharacter(5);
        installGeometryPackage();
    }

    // The standard tree plus a 3 x 2 lossless bitmap (id 5) exported as "tile".
    static sw::MovieDescription movieWithBitmap() {
        sw::MovieDescription description = nestedClips(8);
        sw::Bitmap bitmap;
        bitmap.id = 5;
        bitmap.version = 2;
        bitmap.format = 5;
        bitmap.width = 3;
        bitmap.height = 2;
        // Pixels are listed row by row with red rising by 40, so position tells them apart. Pixel
        // (2,0) is i = 2: red 80, green 200, blue 10, alpha 255, which is the 0xFF50C80A that the
        // library test reads back.
        for (int i = 0; i < 6; ++i) bitmap.pixels.push_back(sw::Rgba{uint8_t(40 * i), 200, 10, 255});
        // Goes in front of the frame's other tags, so the bitmap is defined before anything else
        // in frame 1.
        description.frames[0].tags.insert(description.frames[0].tags.begin(), bitmap);
        return description;
    }

    // Runs one method with `self` as its `this` and hands back the result. fromLibrary is called
    // the same way, with the class object as `self`.
    ScriptAtom bitmapCall(ScriptAtom self, uint64_t index, ValueList args = {}) {
        return callHandler(bitmapDataNativeHandler, self, index, args);
    }
    // A new legacy BitmapData, kept as a global member so the collector keeps it.
    ScriptAtom newBitmap(int32_t width, int32_t height, bool transparent = true, uint32_t fill = 0xFFFFFFFF) {
        // Stored on the global object before the constructor runs, so the collector can reach it
        // during the call as well as afterwards.
        ScriptObject* self = player->createObject(0);
        player->getGlobalObject()->setMember(name(("bitmap" + std::to_string(++kept)).c_str()), object(self),
                                             0);
        ValueList args;
        args.items[args.count++] = number(width);
        args.items[args.count++] = number(height);
        // setBoolean writes into the slot in place, so the count is raised in a separate step.
        args.items[args.count].setBoolean(transparent);
        ++args.count;
        // Passed as a double because a fill such as 0xFFFFFFFF does not fit a signed 32-bit number
        // and has to reach the constructor as a positive value.
        args.items[args.count++] = number(double(fill));
        ScriptAtom after;
        // The result is `this` as the constructor leaves it, not the object passed in. For a
        // refused size it would be undefined, so callers ask only for sizes that are accepted.
        callHandler(bitmapDataNativeHandler, object(self), 0, args, true, &after);
        return after;
    }
    // Gives the core that the script object itself holds, not a copy. Tests write pixels through
    // it and the next bitmapCall sees them.
    BitmapDataCore& coreOf(ScriptAtom bitmap) {
        const std::shared_ptr<BitmapDataCore>& core = legacyBitmapCoreOf(bitmap);
        EXPECT_NE(core, nullptr);
        return *core;
    }
    // A core made the way the script API makes one, for the same operation run directly.
    std::unique_ptr<BitmapDataCore> directCore(int32_t width, int32_t height, bool transparent,
                                               uint32_t fill) {
        // Takes the same four values as newBitmap, so a direct core and a legacy bitmap can start
        // from equal states.
        return std::make_unique<BitmapDataCore>(*host, width, height, transparent, fill);
    }
    // A plain object with the four members is enough, because the natives read a rectangle by
    // member name rather than by class. This is also why point() can stand in for a rectangle that
    // has no width or height.
    ScriptAtom rectangle(double x, double y, double width, double height) {
        ScriptObject* rect = player->createObject(0);
        rect->setMember(name("x"), number(x), 0);
        rect->setMember(name("y"), number(y), 0);
        rect->setMember(name("width"), number(width), 0);
        rect->setMember(name("height"), number(height), 0);
        return keepValue(object(rect));
    }
    ScriptAtom point(double x, double y) {
        ScriptObject* at = player->createObject(0);
        at->setMember(name("x"), number(x), 0);
        at->setMember(name("y"), number(y), 0);
        return keepValue(object(at));
    }
    // Shares the counter with newBitmap, so no name is used twice and a later value cannot push an
    // earlier one out of the collector's reach. It returns its argument so that it can wrap an
    // expression.
    ScriptAtom keepValue(ScriptAtom value) {
        player->getGlobalObject()->setMember(name(("value" + std::to_string(++kept)).c_str()), value, 0);
        return value;
    }
    // A ColorTransform object of the multipliers (red, green, blue, alpha) and offsets.
    ScriptAtom colorTransformObject(std::initializer_list<double> numbers) {
        // The object is kept before the constructor call, as that call may allocate. The eight
        // numbers go in unchanged, so 1 is the neutral multiplier here, while the core's own
        // transform uses 256.
        ScriptObject* made = player->createObject(0);
        keepValue(object(made));
        ValueList args;
        for (double value : numbers) args.items[args.count++] = number(value);
        callHandler(colorTransformNativeHandler, object(made), 0, args, true);
        return object(made);
    }
    // Builds arguments from atoms that already exist, such as objects and bitmaps. Booleans are
    // appended by the caller with setBoolean.
    static ValueList list(std::initializer_list<ScriptAtom> values) {
        ValueList out;
        for (ScriptAtom value : values) out.items[out.count++] = value;
        return out;
    }
    // The sizes are compared first because the loop runs over the direct core's size. An ASSERT
    // here leaves only this helper, so the first differing pixel is reported once and the calling
    // test goes on.
    static void expectSamePixels(BitmapDataCore& legacy, BitmapDataCore& direct) {
        ASSERT_EQ(legacy.getWidth(), direct.getWidth());
        ASSERT_EQ(legacy.getHeight(), direct.getHeight());
        for (int32_t y = 0; y < direct.getHeight(); ++y)
            for (int32_t x = 0; x < direct.getWidth(); ++x)
                ASSERT_EQ(legacy.getPixel32(x, y), direct.getPixel32(x, y)) << x << "," << y;
    }
    // A recognisable picture: every pixel a different colour and alpha.
    static void paint(BitmapDataCore& core) {
        // Pixel (2,1) becomes alpha 0x90, red 40, green 30, blue 7, so 0x90281E07. The channels
        // are joined without masking, so the picture must stay within 13 columns and 9 rows: at x
        // = 13 red would be 260 and spill into alpha.
        for (int32_t y = 0; y < core.getHeight(); ++y)
            for (int32_t x = 0; x < core.getWidth(); ++x)
                core.setPixel32(
                    x, y, uint32_t(0x80 + 8 * x) << 24 | uint32_t(20 * x) << 16 | uint32_t(30 * y) << 8 | 7);
    }

    // A legacy destination and a painted legacy source, and a direct copy of each.
    struct Twins {
        // The order of the members matters, because twins() fills them by position.
        ScriptAtom destination, source;
        std::unique_ptr<BitmapDataCore> directDestination, directSource;
    };
    Twins twins(int32_t size, uint32_t fill) {
        // Both pairs get the same size, transparency and fill, so a later difference can only come
        // from the operation under test. The destination stays a flat fill and only the sources
        // are painted.
        Twins made{newBitmap(size, size, true, fill), newBitmap(size, size, true, 0),
                   directCore(size, size, true, fill), directCore(size, size, true, 0)};
        paint(coreOf(made.source));
        paint(*made.directSource);
        return made;
    }

    // Optional because the host needs the player, so it is filled in SetUp rather than when the
    // fixture is constructed. Every direct core refers to it.
    std::optional<coreplayer::PlayerBitmapHost> host;
    // Number used in the last global name, shared by newBitmap and keepValue.
    int kept = 0;
};

// A successful constructor turns a plain object into a BitmapData by changing its kind. The
// refused sizes are therefore checked twice: `this` comes back undefined and the kind is
// unchanged.
TEST_F(BitmapDataNativesTest, TheConstructorRefusesEmptyAndOverLimitSizesBeforeAnyPixel) {
    ScriptAtom made = newBitmap(4, 3, false, 0x00336699);
    EXPECT_EQ(objectOf(made)->kind, kBitmapDataObjectKind);
    EXPECT_EQ(coreOf(made).getPixel32(0, 0), 0xFF336699u) << "opaque fill takes alpha 255";
    EXPECT_EQ(bitmapCall(made, Bitmap::kGetWidth).intValue(), 4);
    EXPECT_FALSE(bitmapCall(made, Bitmap::kGetTransparent).booleanValue());

    // Width 0, a negative side, a side over the version-8 limit and a product whose 32-bit
    // value would wrap into a small size all leave `this` undefined.
    struct Case {
        int32_t width, height;
    };
    // 2881 x 1 holds few pixels, so it is the length of the side that counts and not the area.
    // 65536 x 65537 is 4295032832, which is 2^32 + 65536, so a 32-bit product would look like a
    // mere 65536 pixels.
    for (Case c : {Case{0, 5}, Case{5, -1}, Case{2881, 1}, Case{65536, 65537}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ScriptObject* self = player->createObject(0);
        ScriptAtom after;
        // Only the two sizes are passed. Transparency and fill are optional, so their absence is
        // not what causes the refusal.
        callHandler(bitmapDataNativeHandler, object(self), 0, list({number(c.width), number(c.height)}), true,
                    &after);
        EXPECT_TRUE(after.isUndefined());
        EXPECT_NE(self->kind, kBitmapDataObjectKind);
    }
}

// The width's valueOf runs once, and before the height's.
TEST_F(BitmapDataNativesTest, AnObjectWidthIsReadOnceBeforeTheHeight) {
    // The valueOf functions are lambdas without captures, so they can share counters with the test
    // only through statics. Statics outlive the test, hence the reset below for a repeated run in
    // the same process.
    static int widthReads = 0;
    // -1 means that the width was never read, which keeps that case apart from the expected 0.
    static int heightReadsAtFirstWidth = -1;
    static int heightReads = 0;
    widthReads = heightReads = 0;
    heightReadsAtFirstWidth = -1;
    ScriptObject* width = player->createObject(0);
    ScriptObject* height = player->createObject(0);
    keepValue(object(width));
    keepValue(object(height));
    width->setMember(player->interned().valueOf, object(nativeFunction([](NativeCallInfo& info) {
                         // Only the first width read takes the snapshot. A 0 here shows that no
                         // height had been read yet; reading the height first would leave 1.
                         if (widthReads++ == 0) heightReadsAtFirstWidth = heightReads;
                         info.result.setNumber(info.player->collector(), 6);
                     })),
                     0);
    height->setMember(player->interned().valueOf, object(nativeFunction([](NativeCallInfo& info) {
                          ++heightReads;
                          info.result.setNumber(info.player->collector(), 2);
                      })),
                      0);
    ScriptObject* self = player->createObject(0);
    keepValue(object(self));
    callHandler(bitmapDataNativeHandler, object(self), 0, list({object(width), object(height)}), true);
    EXPECT_EQ(widthReads, 1);
    EXPECT_EQ(heightReads, 1);
    EXPECT_EQ(heightReadsAtFirstWidth, 0);
    // Width 6 and height 2 differ, so swapped arguments would show as well.
    EXPECT_EQ(bitmapCall(object(self), Bitmap::kGetWidth).intValue(), 6);
    EXPECT_EQ(coreOf(object(self)).getHeight(), 2);
}

TEST_F(BitmapDataNativesTest, SinglePixelsReadAndWriteAsTheScriptApiDoes) {
    ScriptAtom opaque = newBitmap(3, 3, false, 0xFFFFFFFF);
    // Colours come back as signed 32-bit numbers, so opaque white 0xFFFFFFFF reads as -1. getPixel
    // drops the alpha and gives 0xFFFFFF, which is 16777215.
    EXPECT_EQ(bitmapCall(opaque, Bitmap::kGetPixel32, values({"1", "1"})).intValue(), -1);
    EXPECT_EQ(bitmapCall(opaque, Bitmap::kGetPixel, values({"1", "1"})).intValue(), 16777215);
    // Valid columns are 0 to 2, so x = 3 is the first one outside. It answers 0 and not an error
    // code.
    EXPECT_EQ(bitmapCall(opaque, Bitmap::kGetPixel32, values({"3", "0"})).intValue(), 0) << "outside";
    // 305419896 is 0x12345678. The opaque bitmap discards the alpha 0x12 and stores 0xFF in its
    // place.
    EXPECT_EQ(bitmapCall(opaque, Bitmap::kSetPixel32, values({"0", "0", "305419896"})).intValue(), 0);
    EXPECT_EQ(coreOf(opaque).getPixel32(0, 0), 0xFF345678u) << "alpha 255 in an opaque bitmap";

    ScriptAtom clear = newBitmap(2, 1, true, 0x80FF0000);
    auto direct = directCore(2, 1, true, 0x80FF0000);
    // 65280 is 0x00FF00. Only the colour is replaced and the fill's alpha 0x80 stays. The direct
    // core makes the same change, so any rounding caused by the half transparency is the same on
    // both sides.
    EXPECT_EQ(bitmapCall(clear, Bitmap::kSetPixel, values({"1", "0", "65280"})).intValue(), 0);
    direct->setPixel(1, 0, 0x00FF00);
    expectSamePixels(coreOf(clear), *direct);
    EXPECT_EQ(coreOf(clear).getPixel32(1, 0) >> 24, 0x80u) << "setPixel keeps the alpha";
}

// Codes count separately for each method: -3 is a missing transform for colorTransform but a
// different width for compare. -1 has several meanings, as it is the answer for too few arguments,
// for a disposed bitmap and also for methods that return nothing.
TEST_F(BitmapDataNativesTest, ResultCodesTellWhichArgumentFailed) {
    ScriptAtom bitmap = newBitmap(4, 4);
    ScriptAtom source = newBitmap(4, 4);
    // An object with none of the expected members. It plays a wrong source, a wrong filter and a
    // wrong hitTest target in the rows below.
    ScriptObject* plain = player->createObject(0);
    keepValue(object(plain));
    ScriptObject* halve = player->createObject(0);
    keepValue(object(halve));
    // A valid transform that halves red, so that colorTransform gets past its argument checks and
    // the row sees the -1 of a call that returns nothing.
    callHandler(colorTransformNativeHandler, object(halve), 0,
                values({"0.5", "1", "1", "1", "0", "0", "0", "0"}), true);
    struct Case {
        const char* what;
        uint64_t index;
        ValueList args;
        int32_t code;
    };
    // The argument lists are built with the table, before the first call. The objects in them have
    // to outlive the loop, which is why the helpers store them on the global object.
    const Case cases[] = {
        {"fillRect without a rectangle", Bitmap::kFillRect, list({number(1), number(0)}), -1},
        {"copyPixels from a plain object", Bitmap::kCopyPixels,
         list({object(plain), rectangle(0, 0, 1, 1), point(0, 0)}), -2},
        {"copyPixels with a rectangle lacking height", Bitmap::kCopyPixels,
         list({source, point(0, 0), point(0, 0)}), -4},
        {"applyFilter with no filter", Bitmap::kApplyFilter,
         list({source, rectangle(0, 0, 4, 4), point(0, 0), object(plain)}), -5},
        {"colorTransform without a rectangle", Bitmap::kColorTransform, list({number(3), object(plain)}), -2},
        {"colorTransform without a transform", Bitmap::kColorTransform,
         list({rectangle(0, 0, 1, 1), number(3)}), -3},
        {"colorTransform answers nothing", Bitmap::kColorTransform,
         list({rectangle(0, 0, 1, 1), object(halve)}), -1},
        {"merge answers nothing", Bitmap::kMerge,
         list({source, rectangle(0, 0, 4, 4), point(0, 0), number(1), number(1), number(1)}), -1},
        {"copyChannel answers nothing", Bitmap::kCopyChannel,
         list({source, rectangle(0, 0, 4, 4), point(0, 0), number(1), number(2)}), -1},
        {"hitTest without a first point", Bitmap::kHitTest, list({number(1), number(1), number(1)}), -2},
        {"hitTest with an object that is nothing", Bitmap::kHitTest,
         list({point(0, 0), number(1), object(plain)}), -3},
        {"hitTest of a bitmap without its point", Bitmap::kHitTest, list({point(0, 0), number(1), source}),
         -4},
        {"too few arguments", Bitmap::kSetPixel, list({number(0), number(0)}), -1},
        {"an index between the methods", 30, list({}), -1},
        {"compare of a bitmap of another width", Bitmap::kCompare, list({newBitmap(5, 4)}), -3},
        {"compare of a bitmap of another height", Bitmap::kCompare, list({newBitmap(4, 5)}), -4},
        {"compare of equal bitmaps", Bitmap::kCompare, list({source}), 0},
        {"generateFilterRect without a filter", Bitmap::kGenerateFilterRect,
         list({rectangle(0, 0, 1, 1), number(1)}), -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScriptAtom result = bitmapCall(bitmap, c.index, c.args);
        EXPECT_EQ(result.intValue(), c.code);
    }

    // After dispose every method answers -1, and the object stays a BitmapData.
    bitmapCall(bitmap, Bitmap::kDispose);
    // Dispose takes away the pixels but not the kind, so a later call still reaches the BitmapData
    // methods and gets a code.
    EXPECT_EQ(objectOf(bitmap)->kind, kBitmapDataObjectKind);
    EXPECT_EQ(bitmapCall(bitmap, Bitmap::kGetWidth).intValue(), -1);
    EXPECT_EQ(bitmapCall(bitmap, Bitmap::kSetPixel32, values({"0", "0", "1"})).intValue(), -1);
    // A disposed source answers -3, while an object that was never a bitmap answers -2 in the
    // table above. The bitmap being called here is still alive.
    EXPECT_EQ(bitmapCall(source, Bitmap::kCopyPixels, list({bitmap, rectangle(0, 0, 1, 1), point(0, 0)}))
                  .intValue(),
              -3);
}

// Each row describes one operation twice, as script arguments and as a call on the core with the
// values those arguments should turn into. The core call therefore records the expected clipping,
// clamping and defaults.
TEST_F(BitmapDataNativesTest, CopyingMethodsGiveTheCorePixelsOfTheSameInputs) {
    // `args` is a function because the source bitmap is made anew for each row and does not exist
    // when the table is built. A `result` of -999 means that the return value is not compared,
    // only the pixels.
    struct Case {
        const char* what;
        uint64_t index;
        std::function<ValueList(ScriptAtom source)> args;
        std::function<void(BitmapDataCore& destination, BitmapDataCore& source)> direct;
        int32_t result;
    };
    const Case cases[] = {
        {"fillRect clipped to the bitmap, premultiplied", Bitmap::kFillRect,
         [&](ScriptAtom) {
             // Columns -2 to 2 are cut to 0 to 2 and rows 1 to 10 to 1 to 5. SRECT lists xmin,
             // xmax, ymin, ymax, so the direct call uses {0, 2, 1, 5}.
             return list({rectangle(-2, 1, 4, 9), number(double(0x80FF8000u))});
         },
         [](BitmapDataCore& d, BitmapDataCore&) {
             // Scripts pass colours with plain alpha, but the canvas holds premultiplied ones. The
             // opaque colour is scaled by 0x80 to get the value that the fill has to write.
             render::fillCanvasRect(d.writableCanvas(), SRECT{0, 2, 1, 5},
                                    Zunder::scaleColorARGB(0xFFFF8000u, 0x80));
         },
         0},
        {"copyPixels with merged alpha", Bitmap::kCopyPixels,
         [&](ScriptAtom source) {
             // Null stands for no alpha bitmap, yet its point must still be passed because the
             // merge flag comes after both.
             ValueList args =
                 list({source, rectangle(1, 1, 3, 2), point(2, 0), ScriptAtom::null(), point(0, 0)});
             args.items[args.count++].setBoolean(true);
             return args;
         },
         [](BitmapDataCore& d, BitmapDataCore& s) {
             // Width 3 starting at column 1 ends at 4, and height 2 starting at row 1 ends at 3.
             // Placed at (2,0), the copy reaches exactly to the right edge of the 5-pixel bitmap.
             d.copyPixels(s, SRECT{1, 4, 1, 3}, SPOINT{2, 0}, nullptr, SPOINT{0, 0}, true);
         },
         0},
        {"threshold with an unknown operation as <", Bitmap::kThreshold,
         [&](ScriptAtom source) {
             // The mask keeps only alpha, and the painted source has alphas 0x80, 0x88, 0x90, 0x98
             // and 0xA0 from left to right. With "less than 0x90", columns 0 and 1 pass and turn
             // green. Column 2 is equal and does not pass, so a reading as "less or equal" would
             // show.
             return list({source, rectangle(0, 0, 5, 5), point(0, 0), text("=<"), number(double(0x90000000u)),
                          number(double(0xFF00FF00u)), number(double(0xFF000000u))});
         },
         [](BitmapDataCore& d, BitmapDataCore& s) {
             d.threshold(s, SRECT{0, 5, 0, 5}, SPOINT{0, 0}, 0x90000000u, 0xFF00FF00u, 0xFF000000u,
                         BitmapDataCore::ThresholdTest::kLess, false);
         },
         -999},
        {"merge with an alpha multiplier of 300 as 256", Bitmap::kMerge,
         [&](ScriptAtom source) {
             // Multipliers are limited to 0 to 256, so -5 becomes 0 and 300 becomes 256. At (1,1)
             // the last row and column of the source fall outside the destination.
             return list({source, rectangle(0, 0, 5, 5), point(1, 1), number(128), number(64), number(-5),
                          number(300)});
         },
         [](BitmapDataCore& d, BitmapDataCore& s) {
             d.merge(s, SRECT{0, 5, 0, 5}, SPOINT{1, 1}, 128, 64, 0, 256);
         },
         -1},
        {"copyChannel red to alpha", Bitmap::kCopyChannel,
         [&](ScriptAtom source) {
             // Channels are bit values, 1 for red and 8 for alpha. The source's red of 0, 20, 40,
             // 60 and 80 across the columns becomes the destination's alpha.
             return list({source, rectangle(0, 0, 5, 5), point(0, 0), number(1), number(8)});
         },
         [](BitmapDataCore& d, BitmapDataCore& s) {
             d.copyChannel(s, SRECT{0, 5, 0, 5}, SPOINT{0, 0}, 1, 8);
         },
         -1},
        {"noise with low 200 and high 100 as high 200", Bitmap::kNoise,
         [&](ScriptAtom) {
             // A high value below the low one is raised to it, so the range is 200 to 200. Channel
             // bits 7 select red, green and blue, and the omitted greyscale argument counts as
             // false.
             return list({number(77), number(200), number(100), number(7)});
         },
         [](BitmapDataCore& d, BitmapDataCore&) {
             d.noise(SRECT{0, 5, 0, 5}, 77, 200, 200, 7, false);
         },
         0},
        {"perlinNoise with its octaves and flags", Bitmap::kPerlinNoise,
         [&](ScriptAtom) {
             // The number 1 is read as true for stitching. Channels, greyscale and offsets are
             // left out, so the row also checks that the native's defaults match those of
             // PerlinNoiseOptions.
             return list({number(4), number(3), number(2), number(9), number(1), number(0)});
         },
         [](BitmapDataCore& d, BitmapDataCore&) {
             BitmapDataCore::PerlinNoiseOptions options;
             options.baseX = 4;
             options.baseY = 3;
             options.octaves = 2;
             options.seed = 9;
             options.stitch = true;
             // One offset for each of the two octaves, all zero, because the script passes none.
             options.offsetsX.assign(2, 0);
             options.offsetsY.assign(2, 0);
             d.perlinNoise(SRECT{0, 5, 0, 5}, options);
         },
         0},
        {"pixelDissolve with a fill colour", Bitmap::kPixelDissolve,
         [&](ScriptAtom source) {
             // Seed 5, then 10 pixels, then a half-transparent green that the core expects in
             // premultiplied form.
             return list({source, rectangle(0, 0, 5, 5), point(0, 0), number(5), number(10),
                          number(double(0x8000FF00u))});
         },
         [](BitmapDataCore& d, BitmapDataCore& s) {
             d.pixelDissolve(s, SRECT{0, 5, 0, 5}, SPOINT{0, 0}, 5, 10,
                             Zunder::scaleColorARGB(0xFF00FF00u, 0x80));
         },
         -999},
        {"colorTransform of a rectangle", Bitmap::kColorTransform,
         [&](ScriptAtom) {
             // Multipliers come first and offsets follow: red is halved and raised by 10, blue is
             // doubled and lowered by 5. Rows 1 to 10 are cut at the bottom edge, which gives
             // SRECT {1, 4, 1, 5}.
             return list({rectangle(1, 1, 3, 9), colorTransformObject({0.5, 1, 2, 1, 10, 0, -5, 0})});
         },
         [](BitmapDataCore& d, BitmapDataCore&) {
             using C = Zunder::ColorTransform;
             // The core counts multipliers in 256ths, so 0.5 is 128 and 2 is 512. Green and alpha
             // keep their default pairs, which match the 1 and 0 in the script object. updateFlags
             // has to follow, because the pairs were written directly.
             C transform;
             transform.pairs[C::kRed] = C::Pair{128, 10};
             transform.pairs[C::kBlue] = C::Pair{512, -5};
             transform.updateFlags();
             d.colorTransform(SRECT{1, 4, 1, 5}, transform);
         },
         -1},
        {"scroll", Bitmap::kScroll,
         [&](ScriptAtom) {
             return list({number(2), number(-1)});
         },
         [](BitmapDataCore& d, BitmapDataCore&) { d.scroll(2, -1); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New bitmaps for each row, so what one operation writes cannot reach the next.
        Twins bitmaps = twins(5, 0x40102030);
        // One opaque pixel breaks up the flat fill of both destinations. Without it, scroll would
        // move equal pixels over each other and a wrong direction or distance could go unnoticed.
        coreOf(bitmaps.destination).setPixel32(1, 2, 0xFF123456);
        bitmaps.directDestination->setPixel32(1, 2, 0xFF123456);
        const ScriptAtom result = bitmapCall(bitmaps.destination, c.index, c.args(bitmaps.source));
        c.direct(*bitmaps.directDestination, *bitmaps.directSource);
        if (c.result != -999) {
            EXPECT_EQ(result.intValue(), c.result);
        }
        expectSamePixels(coreOf(bitmaps.destination), *bitmaps.directDestination);
    }
}

// The source area, columns and rows 0 to 4, overlaps the target at columns 1 to 5 and rows 2 to 6.
// A copy that read pixels it had already overwritten would differ from the one taken from the
// untouched buffer.
TEST_F(BitmapDataNativesTest, ACopyOntoItselfMatchesACopyThroughASeparateBuffer) {
    ScriptAtom bitmap = newBitmap(6, 6, true, 0);
    paint(coreOf(bitmap));
    auto expected = directCore(6, 6, true, 0);
    auto buffer = directCore(6, 6, true, 0);
    paint(*expected);
    paint(*buffer);
    EXPECT_EQ(bitmapCall(bitmap, Bitmap::kCopyPixels, list({bitmap, rectangle(0, 0, 4, 4), point(1, 2)}))
                  .intValue(),
              0);
    expected->copyPixels(*buffer, SRECT{0, 4, 0, 4}, SPOINT{1, 2}, nullptr, SPOINT{0, 0}, false);
    expectSamePixels(coreOf(bitmap), *expected);
}

// The script filter object is made from the same BlurFilter that the direct calls use, so both
// sides have equal settings and only the route to the filter differs.
TEST_F(BitmapDataNativesTest, ApplyFilterAndFilterRectsUseTheFilterObjectsFilter) {
    render::BlurFilter blur;
    blur.blurX = blur.blurY = 3;
    ScriptObject* filter = newLegacyFilterObject(*player, blur);
    keepValue(object(filter));
    Twins bitmaps = twins(8, 0);
    const ScriptAtom bitmap = bitmaps.destination;
    EXPECT_EQ(bitmapCall(bitmap, Bitmap::kApplyFilter,
                         list({bitmaps.source, rectangle(2, 2, 4, 4), point(2, 2), object(filter)}))
                  .intValue(),
              0);
    // The script's rectangle (2, 2, 4, 4) is SRECT {2, 6, 2, 6}. The outcome is asserted first,
    // because pixels from a filter that was not applied would prove nothing.
    ASSERT_EQ(bitmaps.directDestination->applyFilter(*bitmaps.directSource, SRECT{2, 6, 2, 6}, SPOINT{2, 2},
                                                     blur, 8),
              BitmapDataCore::FilterOutcome::kApplied);
    expectSamePixels(coreOf(bitmap), *bitmaps.directDestination);

    const ScriptAtom grown =
        bitmapCall(bitmap, Bitmap::kGenerateFilterRect, list({rectangle(2, 2, 4, 4), object(filter)}));
    ScriptObject* rect = objectOf(grown);
    ASSERT_NE(rect, nullptr);
    SRECT out;
    // The first rectangle is the whole 8 x 8 bitmap and the second the area to be filtered. The
    // script gets x and width, so the core's edges are turned into xmax - xmin for the comparison.
    blur.generateFilterRect(SRECT{0, 8, 0, 8}, SRECT{2, 6, 2, 6}, out, 1, {});
    EXPECT_EQ(player->atomToInt(rect->findOwnMemberByName("x")->value.get()), out.xmin);
    EXPECT_EQ(player->atomToInt(rect->findOwnMemberByName("width")->value.get()), out.xmax - out.xmin);
}

// The steps build on each other: the fill leaves a black column at x = 2, rows 0 and 1, in a
// half-transparent field, and the bounds and hit tests below depend on that picture.
TEST_F(BitmapDataNativesTest, FloodFillAndHitTestsAnswerAsTheCore) {
    ScriptAtom bitmap = newBitmap(5, 5, true, 0);
    coreOf(bitmap).setPixel32(2, 0, 0xFF000000);
    coreOf(bitmap).setPixel32(2, 1, 0xFF000000);
    auto expected = directCore(5, 5, true, 0);
    expected->setPixel32(2, 0, 0xFF000000);
    expected->setPixel32(2, 1, 0xFF000000);
    // 2164195328 is 0x80FF0000, half-transparent red. From (0,0) the fill passes below the two
    // black pixels and reaches the right side too, so (4,4) is also filled.
    EXPECT_EQ(bitmapCall(bitmap, Bitmap::kFloodFill, values({"0", "0", "2164195328"})).intValue(), 1);
    SRECT changed;
    BitmapDataCore::floodFill(expected->writableCanvas(), nullptr, 0, 0,
                              Zunder::scaleColorARGB(0xFFFF0000u, 0x80), changed);
    expectSamePixels(coreOf(bitmap), *expected);

    // The bounds of the black column, as a new Rectangle.
    ScriptObject* bounds = objectOf(
        keepValue(bitmapCall(bitmap, Bitmap::kGetColorBoundsRect, values({"4278190080", "4278190080"}))));
    ASSERT_NE(bounds, nullptr);
    SRECT expectedBounds;
    // 4278190080 is 0xFF000000, used as both mask and colour. Only alpha is compared, and the
    // filled area has 0x80, so just the two black pixels match, giving x = 2 and height 2.
    ASSERT_TRUE(expected->colorBounds(0xFF000000u, 0xFF000000u, true, expectedBounds));
    EXPECT_EQ(player->atomToInt(bounds->findOwnMemberByName("x")->value.get()), expectedBounds.xmin);
    EXPECT_EQ(player->atomToInt(bounds->findOwnMemberByName("height")->value.get()), 2);

    // The black column is opaque, the filled region half transparent.
    EXPECT_TRUE(
        bitmapCall(bitmap, Bitmap::kHitTest, list({point(0, 0), number(200), point(2, 1)})).booleanValue());
    EXPECT_FALSE(
        bitmapCall(bitmap, Bitmap::kHitTest, list({point(0, 0), number(200), point(4, 4)})).booleanValue());
    // The tested point is relative to the first one: (12,11) minus (10,10) is (2,1), a black
    // pixel.
    EXPECT_TRUE(bitmapCall(bitmap, Bitmap::kHitTest, list({point(10, 10), number(200), point(12, 11)}))
                    .booleanValue())
        << "the bitmap placed at the first point";
    // This rectangle covers columns 1 and 2 of row 0, and the one black pixel at (2,0) is enough
    // for a hit. The next rectangle starts at column 3, row 2 and covers only filled pixels.
    EXPECT_TRUE(bitmapCall(bitmap, Bitmap::kHitTest, list({point(0, 0), number(200), rectangle(1, 0, 2, 1)}))
                    .booleanValue());
    EXPECT_FALSE(bitmapCall(bitmap, Bitmap::kHitTest, list({point(0, 0), number(200), rectangle(3, 2, 2, 2)}))
                     .booleanValue());
}

TEST_F(BitmapDataNativesTest, CloneCompareAndLibraryBitmapsMakeNewObjectsOfTheClass) {
    // A stand-alone class object with its own prototype. New bitmaps can be traced to this class
    // by comparing their proto with `prototype`.
    ScriptObject* classObject = player->createObject(0);
    ScriptObject* prototype = player->createObject(0);
    classObject->setMember(player->interned().prototype, object(prototype), 0);
    keepValue(object(classObject));

    // fromLibrary shares the exported bitmap until the first write.
    const ScriptAtom tile =
        keepValue(bitmapCall(object(classObject), Bitmap::kFromLibrary, values({"'tile"})));
    ScriptObject* tileObject = objectOf(tile);
    ASSERT_NE(tileObject, nullptr);
    EXPECT_EQ(tileObject->kind, kBitmapDataObjectKind);
    EXPECT_EQ(tileObject->protoObject(), prototype);
    EXPECT_TRUE(coreOf(tile).sharesLibraryPixels());
    EXPECT_EQ(bitmapCall(tile, Bitmap::kGetWidth).intValue(), 3);
    EXPECT_EQ(uint32_t(bitmapCall(tile, Bitmap::kGetPixel32, values({"2", "0"})).intValue()), 0xFF50C80Au);
    // A name that is not exported gives undefined, not a negative code.
    EXPECT_TRUE(bitmapCall(object(classObject), Bitmap::kFromLibrary, values({"'none"})).isUndefined());

    const ScriptAtom copy = keepValue(bitmapCall(tile, Bitmap::kClone));
    ASSERT_NE(objectOf(copy), nullptr);
    EXPECT_EQ(objectOf(copy)->protoObject(), prototype);
    // 4278190335 is 0xFF0000FF, opaque blue, a colour that no pixel of the tile has.
    bitmapCall(copy, Bitmap::kSetPixel32, values({"0", "0", "4278190335"}));
    EXPECT_EQ(uint32_t(bitmapCall(copy, Bitmap::kGetPixel32, values({"0", "0"})).intValue()), 0xFF0000FFu);
    EXPECT_NE(uint32_t(bitmapCall(tile, Bitmap::kGetPixel32, values({"0", "0"})).intValue()), 0xFF0000FFu)
        << "a write to the clone leaves the library pixels";

    // compare builds a BitmapData of the differences through the global class.
    ScriptObject* vantor = objectOf(player->findMemberValue(player->getGlobalObject(), name("vantor")));
    // compare has no class among its arguments and looks one up at vantor.display.BitmapData.
    // Putting the test's class there lets the proto check below show that this lookup was used.
    ScriptObject* display = player->createObject(0);
    vantor->setMember(name("display"), object(display), 0);
    display->setMember(name("BitmapData"), object(classObject), 0);
    // Sizes are equal and pixel (0,0) differs since the write to the clone, so the answer is a
    // bitmap and not one of the number codes.
    const ScriptAtom difference = keepValue(bitmapCall(tile, Bitmap::kCompare, list({copy})));
    ASSERT_NE(objectOf(difference), nullptr);
    auto expected = BitmapDataCore::compare(coreOf(tile), coreOf(copy));
    ASSERT_NE(expected, nullptr);
    expectSamePixels(coreOf(difference), *expected);
    EXPECT_EQ(objectOf(difference)->protoObject(), prototype);
}

// The first part checks what is painted and which code a bad argument gives, the second checks
// that content from another domain is refused. Both contexts there are remote ones, so only their
// hosts set them apart.
TEST_F(BitmapDataNativesTest, DrawPaintsAClipAsTheDisplayListDrawsIt) {
    ScriptAtom bitmap = newBitmap(30, 20, true, 0);
    EXPECT_EQ(bitmapCall(bitmap, Bitmap::kDraw, list({clipValue(root())})).intValue(), 0);
    EXPECT_EQ(coreOf(bitmap).getPixel32(5, 5), 0xFFFF0000u) << "inside the red square";
    EXPECT_EQ(coreOf(bitmap).getPixel32(25, 15), 0u) << "outside it";
    // A path that leads to no clip counts as a bad source, -2. A bad matrix has its own code, -4.
    EXPECT_EQ(bitmapCall(bitmap, Bitmap::kDraw, values({"'nowhere"})).intValue(), -2);
    EXPECT_EQ(bitmapCall(bitmap, Bitmap::kDraw, list({clipValue(root()), number(3)})).intValue(), -4)
        << "a matrix argument that is no matrix";

    // Content of another domain is refused with -5 and leaves the pixels, also when only
    // a clip below the drawn one comes from there.
    constexpr int32_t kRemote = coreplayer::SecurityContext::kRemote;
    coreplayer::SecurityContext* mine =
        player->securityContexts.getContextInSandbox("http://mine.test/m.swf", 8, false, kRemote);
    coreplayer::SecurityContext* other =
        player->securityContexts.getContextInSandbox("http://other.test/m.swf", 8, false, kRemote);
    // Kept in memory the stack scan sees for the whole test: it owns the foreign character.
    coreplayer::ScriptPlayer* volatile loaded = coreplayer::ScriptPlayer::create(player.get());
    // The context belongs to the movie, and a character refers to its movie. The foreign character
    // thus counts as the other domain's content wherever it is shown.
    loaded->securityContext = other;
    coreplayer::SCharacter* foreign = loaded->createCharacter(9);
    foreign->type = coreplayer::CharacterType::Sprite;
    ScriptAtom untouched = newBitmap(30, 20, true, 0);
    // `rootContent` is the context given to the drawn movie, and `foreignChild` asks for the inner
    // clip to show the foreign character instead of its own.
    struct Case {
        const char* what;
        coreplayer::SecurityContext* rootContent;
        bool foreignChild;
        int32_t code;
    };
    for (const Case& c :
         {Case{"own content", mine, false, 0}, Case{"another domain's movie", other, false, -5},
          Case{"another domain's clip below", mine, true, -5}}) {
        SCOPED_TRACE(c.what);
        movie->securityContext = c.rootContent;
        // Remembered so that the swap can be undone. Otherwise the inner clip would keep a
        // character of another movie after the row ends.
        coreplayer::SCharacter* own = inner()->character;
        if (c.foreignChild) inner()->character = foreign;
        {
            // Makes `mine` the running context for this one call, so draw judges the content from
            // that domain's point of view. The braces end it before the clip is restored.
            coreplayer::RunningSecurityContextScope scope(player.get(), mine);
            EXPECT_EQ(bitmapCall(untouched, Bitmap::kDraw, list({clipValue(outer())})).intValue(), c.code);
        }
        inner()->character = own;
    }
    EXPECT_EQ(coreOf(untouched).getPixel32(5, 5), 0u);
    // Showing the character in the inner clip did not change which movie it belongs to, so the -5
    // of the last row came from the foreign context.
    EXPECT_EQ(foreign->movie, loaded);
}

}  // namespace
}  // namespace avm1
