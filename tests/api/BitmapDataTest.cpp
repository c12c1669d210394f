// BitmapData and Bitmap made by script code over a player whose root movie is an empty
// writer movie: the errors their natives raise before they touch a pixel, the pixel
// operations reached through the script methods against the same operations run on a
// bitmap core directly, and the Bitmap's properties.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "api/display/BitmapDataObject.h"
#include "api/display/DisplayObject.h"
#include "api/geom/ColorTransformObject.h"
#include "base/geom/ColorARGB.h"
#include "base/geom/ColorTransform.h"
#include "codecs/ImageCodecs.h"
#include "display/draw/BitmapDisplay.h"
#include "display/node/SObject.h"
#include "display/swf/ClassCharacterMap.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/script/PlayerBitmapHost.h"
#include "player/script/PlayerToplevel.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/player/PngTestSupport.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

using render::BitmapDataCore;
using Zunder::SPOINT;
using Zunder::SRECT;

// The sides differ, so code that swaps x with y or width with height gives a different result.
// Several expectations rest on these numbers: 12 x 9 is 108 pixels, 432 bytes as 32-bit words, and
// 107 steps for a full dissolve.
constexpr int32_t kBitmapWidth = 12;
constexpr int32_t kBitmapHeight = 9;

class BitmapDataTest : public PlayerStageWorld<> {
protected:
    // Builds the root movie as a description, writes it to bytes and loads those, so the player
    // takes its characters from a real movie file. The tags come from the virtual movieTags(),
    // which is how a derived fixture puts library characters into the movie without repeating the
    // loading. The frame is given in twentieths of a pixel, so 4000 x 2000 is 200 x 100 pixels.
    void beforeStage() override {
        swfwriter::MovieDescription movie;
        movie.version = 16;
        movie.frameSize = swfwriter::Rect{0, 4000, 0, 2000};
        movie.frames.push_back(swfwriter::Frame{std::nullopt, movieTags()});
        loadRootMovie(*this, *player, swfwriter::writeMovie(movie));
    }
    // No tags by default. An override is called while the movie is being described, before the
    // player has loaded anything, so it can build tags but can't look up characters yet.
    virtual std::vector<swfwriter::Tag> movieTags() { return {}; }
    // Constructs through the class as script would, so a binding of that class to a library
    // character applies here too: after bindLibraryBitmap() the size, transparency and fill given
    // here are overridden by the library bitmap. The default fill is opaque white.
    Atom newBitmapData(int32_t width, int32_t height, bool transparent = true, uint32_t fill = 0xFFFFFFFF) {
        return keep(
            construct(definition("BitmapData", "vantor.display"),
                      {number(width), number(height), transparent ? kTrueAtom : kFalseAtom, number(fill)}));
    }
    Atom newRectangle(double x, double y, double width, double height) {
        return keep(construct(definition("Rectangle", "vantor.geom"),
                              {number(x), number(y), number(width), number(height)}));
    }
    Atom newPoint(double x, double y) {
        return keep(construct(definition("Point", "vantor.geom"), {number(x), number(y)}));
    }
    Atom newBitmap(const std::vector<Atom>& arguments = {}) {
        return keep(construct(definition("Bitmap", "vantor.display"), arguments));
    }
    // The byte order is set right after construction, before a caller writes anything, so every
    // multi-byte value a test puts into the array uses the same order.
    Atom newByteArray(const char* endian = "bigEndian") {
        const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
        set(bytes, "endian", text(endian));
        return bytes;
    }
    // Gets the vector from the builtin class directly, without a script constructor call. A length
    // of 0 gives a vector that tests fill with push; a nonzero length is enough where the number
    // of elements alone matters.
    Atom newUintVector(uint32_t length) {
        auto* vectors = static_cast<UIntVectorClass*>(toplevel->builtinClass(UIntVectorKind::kClassId));
        return keep(vectors->newVector(length)->toAtom());
    }
    // Reads an element by integer index. The histogram test nests two calls, one for the channel
    // and one for the value within it.
    static Atom getIndex(Atom object, uint32_t index) { return atomObject(object)->getUintProperty(index); }
    // The cast is unchecked and the core is dereferenced at once, so the atom must be a BitmapData
    // that has not been disposed. The result is a reference to the bitmap's own core, not a copy:
    // writes through it show in script and the other way round.
    static BitmapDataCore& coreOf(Atom bitmapData) {
        return *static_cast<BitmapDataObject*>(atomObject(bitmapData))->sharedCore();
    }
    // Unchecked like coreOf: the atom must be a display object. Callers that depend on a node
    // being there compare the result with null first.
    static coreplayer::SObject* nodeOf(Atom object) {
        return static_cast<DisplayObject*>(atomObject(object))->sobject();
    }
    // Pixels that differ in every channel, alpha 0 and 255 among them.
    static uint32_t patternAt(int32_t x, int32_t y) {
        // Inside the 12 x 9 bitmap the computed alpha stays in a byte; the largest is 40 + 17 * 11
        // + 3 * 8 = 251 at (11, 8). The setVector case passes x up to 20, where the sum can pass
        // 255; the unsigned shift below then drops the high bits, so 386 becomes 130.
        const uint32_t alpha = (x + y) % 4 == 0 ? 0 : (x + y) % 4 == 1 ? 255 : uint32_t(40 + 17 * x + 3 * y);
        // Packed as alpha, red, green, blue from the top byte down. At (1, 0) that is alpha 255,
        // red 23, green 90 and blue 0, so 0xFF175A00.
        return alpha << 24 | uint32_t(23 * x + 5 * y) % 256 << 16 | uint32_t(11 * y + 90) % 256 << 8 |
               uint32_t(7 * x * y) % 256;
    }
    // Writes through the script's setPixel32, which stores premultiplied words. Colours under a
    // low alpha lose precision and those under alpha 0 are lost, so tests compare with what the
    // core reads back and not with patternAt. The loops use the constants, so the bitmap should be
    // 12 x 9.
    void paint(Atom bitmapData) {
        for (int32_t y = 0; y < kBitmapHeight; ++y)
            for (int32_t x = 0; x < kBitmapWidth; ++x)
                call(bitmapData, "setPixel32", {number(x), number(y), number(patternAt(x, y))});
    }
    // Row by row from the top, so pixel (x, y) is at index y * width + x. The values come from
    // getPixel32 and are therefore unpremultiplied; storedWords in the library fixture gives the
    // raw words instead.
    static std::vector<uint32_t> pixelsOf(BitmapDataCore& core) {
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < core.getHeight(); ++y)
            for (int32_t x = 0; x < core.getWidth(); ++x) pixels.push_back(core.getPixel32(x, y));
        return pixels;
    }
};

// Each native checks its arguments and its bitmap before it works: a missing core or
// pixels is 2015, a null object 2007 naming it, an unknown operation 2005, a point
// whose sum with the size leaves 32 bits 1508.
TEST_F(BitmapDataTest, EveryNativeRaisesItsErrorBeforeItWorks) {
    const Atom bitmap = newBitmapData(kBitmapWidth, kBitmapHeight);
    // Shared by the rows that need a bitmap without a core. It is disposed once here, so the row
    // that calls dispose again is the second call on it.
    const Atom disposed = newBitmapData(4, 4);
    call(disposed, "dispose");
    // 4 x 4 is 16 pixels or 64 bytes, the sizes that the rows with short input fall just below.
    const Atom rect = newRectangle(0, 0, 4, 4);
    const Atom origin = newPoint(0, 0);
    // The body is stored and run later inside raised(), so the objects a body builds are also made
    // under the catch. The class and the id are both compared, as several classes share the id
    // 2007 row by row with different neighbours.
    struct Case {
        const char* what;
        std::function<void()> body;
        int classId;
        int32_t errorId;
    };
    const Case cases[] = {
        {"a 0 x 5 bitmap", [&] { newBitmapData(0, 5); }, Toplevel::kArgumentErrorClass, 2015},
        {"a bitmap the player's size limit refuses", [&] { newBitmapData(20000, 30000); },
         Toplevel::kArgumentErrorClass, 2015},
        {"getPixel32 after dispose",
         [&] {
             call(disposed, "getPixel32", {number(0), number(0)});
         },
         Toplevel::kArgumentErrorClass, 2015},
        {"width after dispose", [&] { get(disposed, "width"); }, Toplevel::kArgumentErrorClass, 2015},
        {"dispose twice", [&] { call(disposed, "dispose"); }, Toplevel::kArgumentErrorClass, 2015},
        {"fillRect after dispose",
         [&] {
             call(disposed, "fillRect", {rect, number(0)});
         },
         Toplevel::kArgumentErrorClass, 2015},
        {"copyPixels from a disposed bitmap",
         [&] {
             call(bitmap, "copyPixels", {disposed, rect, origin});
         },
         Toplevel::kArgumentErrorClass, 2015},
        {"fillRect of null",
         [&] {
             call(bitmap, "fillRect", {kNullObjectAtom, number(0)});
         },
         Toplevel::kTypeErrorClass, 2007},
        {"copyPixels from null",
         [&] {
             call(bitmap, "copyPixels", {kNullObjectAtom, rect, origin});
         },
         Toplevel::kTypeErrorClass, 2007},
        {"copyPixels of a null rectangle",
         [&] {
             call(bitmap, "copyPixels", {bitmap, kNullObjectAtom, origin});
         },
         Toplevel::kTypeErrorClass, 2007},
        {"copyPixels to a null point",
         [&] {
             call(bitmap, "copyPixels", {bitmap, rect, kNullObjectAtom});
         },
         Toplevel::kTypeErrorClass, 2007},
        {"colorTransform with null",
         [&] {
             call(bitmap, "colorTransform", {rect, kNullObjectAtom});
         },
         Toplevel::kTypeErrorClass, 2007},
        {"threshold with =<",
         [&] {
             // The operators are matched as exact strings; "=<" is the reversed spelling of "<="
             // and must not be taken for it.
             call(bitmap, "threshold", {bitmap, rect, origin, text("=<"), number(0)});
         },
         Toplevel::kArgumentErrorClass, 2005},
        {"compare with null", [&] { call(bitmap, "compare", {kNullObjectAtom}); }, Toplevel::kTypeErrorClass,
         2007},
        {"hitTest against a string",
         [&] {
             call(bitmap, "hitTest", {origin, number(1), text("x")});
         },
         Toplevel::kArgumentErrorClass, 2005},
        {"hitTest at a point the width overflows",
         [&] {
             // The bitmap is 12 wide, and 2147483640 + 12 = 2147483652 lies past the int32 maximum
             // of 2147483647. The point alone still fits, so it is the sum that has to be checked.
             call(bitmap, "hitTest", {newPoint(2147483640.0, 0), number(1), origin});
         },
         Toplevel::kArgumentErrorClass, 1508},
        {"a Bitmap of a disposed bitmap", [&] { newBitmap({disposed}); }, Toplevel::kArgumentErrorClass,
         2015},
        {"getPixels of null", [&] { call(bitmap, "getPixels", {kNullObjectAtom}); },
         Toplevel::kTypeErrorClass, 2007},
        {"setPixels from null",
         [&] {
             call(bitmap, "setPixels", {rect, kNullObjectAtom});
         },
         Toplevel::kTypeErrorClass, 2007},
        {"setPixels from an array one pixel short",
         [&] {
             const Atom bytes = newByteArray();
             // Fifteen words are 60 bytes, while the 4 x 4 rectangle needs 64.
             for (int i = 0; i < 15; ++i) call(bytes, "writeUnsignedInt", {number(0x11223344)});
             set(bytes, "position", number(0));
             // The position was set back to 0 first, because writing leaves it at the end. Without
             // that the read would meet an empty remainder, and the row would no longer test an
             // array that is short by one pixel.
             call(bitmap, "setPixels", {rect, bytes});
         },
         Toplevel::kEOFErrorClass, 2030},
        {"copyPixelsToByteArray into null",
         [&] {
             call(bitmap, "copyPixelsToByteArray", {rect, kNullObjectAtom});
         },
         Toplevel::kTypeErrorClass, 2007},
        {"copyPixelsToByteArray past 32 bits",
         [&] {
             const Atom bytes = newByteArray();
             set(bytes, "position", number(0xFFFFFFF0u));
             // The position is 16 below 2^32 and the rectangle needs 64 bytes, so the end of the
             // write can't be expressed in 32 bits. The array's MemoryError is expected, not an
             // error of the bitmap's own.
             call(bitmap, "copyPixelsToByteArray", {rect, bytes});
         },
         Toplevel::kMemoryErrorClass, 1000},
        {"getVector of null", [&] { call(bitmap, "getVector", {kNullObjectAtom}); },
         Toplevel::kTypeErrorClass, 2007},
        {"setVector from null",
         [&] {
             call(bitmap, "setVector", {rect, kNullObjectAtom});
         },
         Toplevel::kTypeErrorClass, 2007},
        {"setVector one element short",
         [&] {
             // Fifteen elements for 16 pixels. A short vector is a RangeError, unlike a short byte
             // array, which is an EOFError.
             call(bitmap, "setVector", {rect, newUintVector(15)});
         },
         Toplevel::kRangeErrorClass, 2006},
        {"setVector from an Array",
         [&] {
             // The array is empty, yet the error is the type's 1034 and not the length's 2006: the
             // argument's type is settled before its length is looked at.
             call(bitmap, "setVector", {rect, keep(construct(definition("Array")))});
         },
         Toplevel::kTypeErrorClass, 1034},
        {"setPixels from a Point",
         [&] {
             call(bitmap, "setPixels", {rect, origin});
         },
         Toplevel::kTypeErrorClass, 1034},
        {"paletteMap from null",
         [&] {
             call(bitmap, "paletteMap", {kNullObjectAtom, rect, origin});
         },
         Toplevel::kTypeErrorClass, 2007},
        {"paletteMap to a null point",
         [&] {
             call(bitmap, "paletteMap", {bitmap, rect, kNullObjectAtom});
         },
         Toplevel::kTypeErrorClass, 2007},
        {"pixelDissolve of -1 pixels",
         [&] {
             call(bitmap, "pixelDissolve", {bitmap, rect, origin, number(0), number(-1)});
         },
         Toplevel::kRangeErrorClass, 2027},
        {"pixelDissolve from a disposed bitmap",
         [&] {
             call(bitmap, "pixelDissolve", {disposed, rect, origin, number(0), number(1)});
         },
         Toplevel::kArgumentErrorClass, 2015},
        {"scroll after dispose",
         [&] {
             call(disposed, "scroll", {number(1), number(1)});
         },
         Toplevel::kArgumentErrorClass, 2015},
        {"getColorBoundsRect after dispose",
         [&] {
             call(disposed, "getColorBoundsRect", {number(0), number(0)});
         },
         Toplevel::kArgumentErrorClass, 2015},
        {"histogram after dispose", [&] { call(disposed, "histogram"); }, Toplevel::kArgumentErrorClass,
         2015},
        {"pixelSnapping null", [&] { set(newBitmap(), "pixelSnapping", kNullObjectAtom); },
         Toplevel::kTypeErrorClass, 2007},
        {"pixelSnapping sometimes", [&] { set(newBitmap(), "pixelSnapping", text("sometimes")); },
         Toplevel::kArgumentErrorClass, 2008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lambdas hold references to the locals above, which is fine because the whole table
        // runs inside this function.
        const Raised error = raised(c.body);
        EXPECT_EQ(error.classId, c.classId) << error.message;
        EXPECT_EQ(error.errorId, c.errorId) << error.message;
    }
    // Pixel (0, 0) lies in the rectangle that most rows pass. The 15-word setPixels is the telling
    // one: had it stored words until it ran out, 0x11223344 would have reached this pixel.
    EXPECT_EQ(coreOf(bitmap).getPixel32(0, 0), 0xFFFFFFFFu) << "no failed call wrote a pixel";
}

// The player's conversion of a value to the pixels it shows: a BitmapData gives its own
// core, a Bitmap its BitmapData's; each row of the refused ones raises ArgumentError
// 2005.
TEST_F(BitmapDataTest, OnlyABitmapDataOrABitmapShowingOneConvertsToItsPixels) {
    // The conversion is called from C++ on the player's toplevel, not through a script method, so
    // the cast to the player's own type is needed.
    auto* world = static_cast<coreplayer::PlayerToplevel*>(toplevel);
    const Atom pixels = newBitmapData(4, 3);
    // Compares addresses: the conversion must hand out the very core, since a copy with equal
    // pixels would not follow later writes.
    EXPECT_EQ(world->toBitmapData(pixels), &coreOf(pixels));
    EXPECT_EQ(world->toBitmapData(newBitmap({pixels})), &coreOf(pixels));
    const Atom disposed = newBitmapData(2, 2);
    // Has to be made before the dispose below. A Bitmap constructed from an already disposed
    // BitmapData raises 2015, so this state can be reached in this order alone.
    const Atom showingDisposed = newBitmap({disposed});
    call(disposed, "dispose");
    struct Case {
        const char* name;
        Atom value;
    };
    for (const Case& c :
         {Case{"null", kNullObjectAtom}, Case{"undefined", kUndefinedAtom}, Case{"a number", number(3)},
          Case{"a rectangle", newRectangle(0, 0, 1, 1)}, Case{"a Bitmap without pixels", newBitmap()},
          Case{"a disposed BitmapData", disposed}, Case{"a Bitmap of disposed pixels", showingDisposed}}) {
        const Raised error = raised([&] { world->toBitmapData(c.value); });
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass) << c.name;
        EXPECT_EQ(error.errorId, 2005) << c.name;
    }
}

// The script methods give the pixels the core's own operations give from the same
// start; rectangles and points reach the core as integers, far ones clipped away.
TEST_F(BitmapDataTest, ScriptOperationsGiveTheCoresPixels) {
    // The expected cores are built in C++ without a script object, and their constructor needs the
    // player's host.
    coreplayer::PlayerBitmapHost& host = playerCore()->bitmapHost();
    const Atom source = newBitmapData(kBitmapWidth, kBitmapHeight);
    paint(source);
    BitmapDataCore& sourceCore = coreOf(source);
    // One script object serves both sides: the script passes it to colorTransform, and the direct
    // side converts the same object to a record. The two therefore can't drift apart in their
    // numbers.
    const Atom transform = keep(construct(
        definition("ColorTransform", "vantor.geom"),
        {number(0.5), number(1), number(2), number(1), number(10), number(-20), number(0), number(0)}));
    // The script and direct functions each get a fresh bitmap with the same size, transparency and
    // fill. An empty direct function states that the script call must change nothing and raise
    // nothing.
    struct Case {
        const char* what;
        bool transparent;
        std::function<void(Atom bitmap)> script;
        std::function<void(BitmapDataCore& core)> direct;
    };
    const Case cases[] = {
        {"setPixel32 on a transparent bitmap", true,
         [&](Atom b) {
             call(b, "setPixel32", {number(3), number(4), number(0x80FF0000u)});
         },
         [&](BitmapDataCore& c) { c.setPixel32(3, 4, 0x80FF0000u); }},
        {"setPixel on an opaque bitmap", false,
         [&](Atom b) {
             call(b, "setPixel", {number(2), number(1), number(0x123456)});
         },
         [&](BitmapDataCore& c) { c.setPixel(2, 1, 0x123456); }},
        {"setPixel32 outside", true,
         [&](Atom b) {
             call(b, "setPixel32", {number(-1), number(0), number(0)});
         },
         [](BitmapDataCore&) {}},
        {"fillRect across the edge", true,
         [&](Atom b) {
             // The rectangle spans x -3 to 5 and y 2 to 42. Clipped to the bitmap, columns 0 to 4
             // and rows 2 to 8 remain, which is what the direct loops set pixel by pixel.
             call(b, "fillRect", {newRectangle(-3, 2, 8, 40), number(0x7F00FF00u)});
         },
         [&](BitmapDataCore& c) {
             for (int32_t y = 2; y < kBitmapHeight; ++y)
                 for (int32_t x = 0; x < 5; ++x) c.setPixel32(x, y, 0x7F00FF00u);
         }},
        {"fillRect far away", true,
         [&](Atom b) {
             // The right edge, 2e9 + 4e9, doesn't fit in 32 bits. An implementation that let it
             // wrap could bring the rectangle back over the bitmap; the expected result is no
             // change.
             call(b, "fillRect", {newRectangle(2e9, -2e9, 4e9, 4e9), number(0)});
         },
         [](BitmapDataCore&) {}},
        {"copyPixels merging alpha", true,
         [&](Atom b) {
             // The point is cut toward zero: 4.9 becomes 4 and -1.9 becomes -1. Rounding down
             // would give -2 and shift the copy by a row.
             call(b, "copyPixels",
                  {source, newRectangle(1, 1, 6, 5), newPoint(4.9, -1.9), kNullObjectAtom, kNullObjectAtom,
                   kTrueAtom});
         },
         [&](BitmapDataCore& c) {
             // SRECT takes xmin, xmax, ymin, ymax, so x 1, y 1, width 6, height 5 becomes {1, 7,
             // 1, 6}. With a top of -1 the first source row falls off, and source rows 2 to 5 land
             // on rows 0 to 3.
             c.copyPixels(sourceCore, SRECT{1, 7, 1, 6}, SPOINT{4, -1}, nullptr, SPOINT{0, 0}, true);
         }},
        {"copyPixels to a point near the int32 limit", true,
         [&](Atom b) {
             // Here the sum of point and width passes the int32 range as well, but copyPixels
             // treats the target as outside and does nothing, where hitTest raises 1508.
             call(b, "copyPixels", {source, newRectangle(0, 0, 12, 9), newPoint(2147483647.0, 0)});
         },
         [](BitmapDataCore&) {}},
        {"colorTransform of part", true,
         [&](Atom b) {
             // The source is copied in first so that the transform works on varied pixels; the
             // pixels outside the 5 x 5 part show whether it stays within its rectangle.
             call(b, "copyPixels", {source, newRectangle(0, 0, 12, 9), newPoint(0, 0)});
             call(b, "colorTransform", {newRectangle(2, 2, 5, 5), transform});
         },
         [&](BitmapDataCore& c) {
             c.copyPixels(sourceCore, SRECT{0, 12, 0, 9}, SPOINT{0, 0}, nullptr, SPOINT{0, 0}, false);
             Zunder::ColorTransform record;
             static_cast<ColorTransformObject*>(atomObject(transform))->toColorTransform(record);
             c.colorTransform(SRECT{2, 7, 2, 7}, record);
         }},
        {"threshold copying the source", true,
         [&](Atom b) {
             // Tests alpha alone: the mask keeps the top byte and the limit is 0x80. Pixels with
             // an alpha of 128 or more take the given colour, and the final true makes the others
             // copies of the source.
             call(b, "threshold",
                  {source, newRectangle(0, 0, 12, 9), newPoint(0, 0), text(">="), number(0x80000000u),
                   number(0x400000FFu), number(0xFF000000u), kTrueAtom});
         },
         [&](BitmapDataCore& c) {
             // The core takes the replacement colour premultiplied, while script gives it
             // unpremultiplied. The script's 0x400000FF is therefore opaque blue scaled by its
             // alpha of 0x40 here.
             c.threshold(sourceCore, SRECT{0, 12, 0, 9}, SPOINT{0, 0}, 0x80000000u,
                         Zunder::scaleColorARGB(0xFF0000FFu, 0x40), 0xFF000000u,
                         BitmapDataCore::ThresholdTest::kGreaterOrEqual, true);
         }},
        {"setVector across the edge", true,
         [&](Atom b) {
             const Atom vector = newUintVector(0);
             // The rectangle at (5, 7) of size 20 x 3 is clipped to 7 columns and 2 rows. The
             // vector is read in rows of the clipped width of 7, not of 20, so 21 elements are
             // enough; the last 7 belong to the row below the bitmap and are not stored.
             for (uint32_t i = 0; i < 7 * 3; ++i) call(vector, "push", {number(patternAt(int32_t(i), 2))});
             call(b, "setVector", {newRectangle(5, 7, 20, 3), vector});
         },
         [&](BitmapDataCore& c) {
             // Element 7 starts the second row at (5, 8), and element 13 ends it at (11, 8).
             for (int32_t i = 0; i < 7 * 2; ++i) c.setPixel32(5 + i % 7, 7 + i / 7, patternAt(i, 2));
         }},
        {"paletteMap of part, red from a short table", true,
         [&](Atom b) {
             // The script's table has two entries where a full one has 256.
             const Atom red = keep(construct(definition("Array"), {number(0x00010203), number(0x00FF0000)}));
             call(b, "paletteMap", {source, newRectangle(2, 1, 5, 6), newPoint(0, 2), red});
         },
         [&](BitmapDataCore& c) {
             // The C++ initializer leaves the other 254 entries 0, which is what the entries
             // missing from the script's array must count as. The tables script did not give are
             // passed as null.
             uint32_t red[256] = {0x00010203, 0x00FF0000};
             c.paletteMap(sourceCore, SRECT{2, 7, 1, 7}, SPOINT{0, 2}, red, nullptr, nullptr, nullptr);
         }},
        {"scroll right and up", true,
         [&](Atom b) {
             call(b, "copyPixels", {source, newRectangle(0, 0, 12, 9), newPoint(0, 0)});
             call(b, "scroll", {number(3), number(-2)});
         },
         [&](BitmapDataCore& c) {
             c.copyPixels(sourceCore, SRECT{0, 12, 0, 9}, SPOINT{0, 0}, nullptr, SPOINT{0, 0}, false);
             // Moving by (3, -2) means that (x, y) takes what was at (x - 3, y + 2); (3, 0) gets
             // the old (0, 2). Columns 0 to 2 and rows 7 and 8 have no pixel moving in and keep
             // theirs. Reading from sourceCore avoids reading a pixel this loop has already
             // replaced.
             for (int32_t y = 0; y < kBitmapHeight - 2; ++y)
                 for (int32_t x = 3; x < kBitmapWidth; ++x)
                     c.setPixel32(x, y, sourceCore.getPixel32(x - 3, y + 2));
         }},
        {"scroll by more than the size", true,
         [&](Atom b) {
             // No pixel stays inside after such a move, so the bitmap keeps its pixels; the
             // offsets sit at the ends of the int32 range, where careless sums would wrap.
             call(b, "scroll", {number(-2147483647.0), number(2147483647.0)});
         },
         [](BitmapDataCore&) {}},
        {"floodFill of a region", false,
         [&](Atom b) {
             // The black row at y = 4 splits the bitmap in two. The fill starts below it at (5,
             // 6), so it must stop at the row and leave rows 0 to 3 alone.
             call(b, "fillRect", {newRectangle(0, 4, 12, 1), number(0xFF000000u)});
             call(b, "floodFill", {number(5), number(6), number(0x00FF8800u)});
         },
         [&](BitmapDataCore& c) {
             for (int32_t x = 0; x < kBitmapWidth; ++x) c.setPixel32(x, 4, 0xFF000000u);
             // The fill colour was given with alpha 0, but this bitmap is opaque, so it is stored
             // with alpha 255.
             for (int32_t y = 5; y < kBitmapHeight; ++y)
                 for (int32_t x = 0; x < kBitmapWidth; ++x) c.setPixel32(x, y, 0xFFFF8800u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bitmap for each row keeps one row's result out of the next. The fill's partial
        // alpha and unequal channels make an untouched pixel easy to tell from a written one.
        const Atom bitmap = newBitmapData(kBitmapWidth, kBitmapHeight, c.transparent, 0x20406080);
        BitmapDataCore expected(host, kBitmapWidth, kBitmapHeight, c.transparent, 0x20406080);
        c.script(bitmap);
        c.direct(expected);
        EXPECT_EQ(pixelsOf(coreOf(bitmap)), pixelsOf(expected));
    }
}

// A core's getPixel32 is what script reads, unpremultiplied, 0 outside.
TEST_F(BitmapDataTest, GetPixelReadsTheCoresPixels) {
    const Atom bitmap = newBitmapData(kBitmapWidth, kBitmapHeight);
    paint(bitmap);
    for (int32_t y = 0; y < kBitmapHeight; ++y)
        for (int32_t x = 0; x < kBitmapWidth; ++x) {
            // toInt32 wraps modulo 2^32, and the cast back undoes it: 0xFFFFFFFF arrives as -1 and
            // becomes 0xFFFFFFFF again.
            const auto read = uint32_t(core->toInt32(call(bitmap, "getPixel32", {number(x), number(y)})));
            ASSERT_EQ(read, coreOf(bitmap).getPixel32(x, y)) << x << ", " << y;
            ASSERT_EQ(uint32_t(core->toInt32(call(bitmap, "getPixel", {number(x), number(y)}))),
                      read & 0xFFFFFF);
        }
    // One column left of the bitmap and one right of it. A read outside returns 0 and raises
    // nothing, but so does a fully transparent pixel, so the result alone can't tell the two
    // apart.
    EXPECT_EQ(core->toInt32(call(bitmap, "getPixel32", {number(-1), number(0)})), 0);
    EXPECT_EQ(core->toInt32(call(bitmap, "getPixel32", {number(kBitmapWidth), number(0)})), 0);
}

// compare has two kinds of result: a number when there is nothing to show (0 for equal pixels, -3
// for different widths, -4 for different heights) and otherwise a new BitmapData of the
// differences. Script must look at the type before it uses the result.
TEST_F(BitmapDataTest, CloneAndCompareGiveNewBitmaps) {
    const Atom bitmap = newBitmapData(kBitmapWidth, kBitmapHeight);
    paint(bitmap);
    const Atom copy = call(bitmap, "clone");
    EXPECT_NE(copy, bitmap);
    EXPECT_EQ(pixelsOf(coreOf(copy)), pixelsOf(coreOf(bitmap)));
    EXPECT_EQ(core->toInt32(call(bitmap, "compare", {copy})), 0);
    EXPECT_EQ(core->toInt32(call(bitmap, "compare", {newBitmapData(kBitmapWidth + 1, kBitmapHeight + 1)})),
              -3)
        << "the width is compared first";
    EXPECT_EQ(core->toInt32(call(bitmap, "compare", {newBitmapData(kBitmapWidth, kBitmapHeight + 1)})), -4);
    // The painted pixel at (0, 0) has alpha 0, so opaque black there is a difference in alpha even
    // though its colour reads as black too.
    call(copy, "setPixel32", {number(0), number(0), number(0xFF000000u)});
    const Atom difference = call(bitmap, "compare", {copy});
    ASSERT_TRUE(isObjectAtom(difference));
    EXPECT_EQ(core->toInt32(get(difference, "width")), kBitmapWidth);
}

// A new Bitmap shows an empty 0 x 0 bitmap through its own kind-12 character; assigning
// a bitmap resets snapping and smoothing, and the node registers with the shown core.
TEST_F(BitmapDataTest, ABitmapShowsItsBitmapDataThroughItsOwnCharacter) {
    const Atom empty = newBitmap();
    EXPECT_TRUE(isNullAtom(get(empty, "bitmapData")));
    EXPECT_EQ(textOf(get(empty, "pixelSnapping")), "auto");
    EXPECT_EQ(get(empty, "smoothing"), kFalseAtom);
    coreplayer::SObject* node = nodeOf(empty);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->character->type, coreplayer::CharacterType::BitmapDataInstance);
    EXPECT_EQ(node->character->id, coreplayer::CharacterId::BitmapDataByScript);
    // Bounds may be marked as empty or be a rectangle of no width; both describe a 0 x 0 bitmap,
    // so either form is accepted.
    EXPECT_TRUE(node->character->bounds.isEmpty() || node->character->bounds.xmax == 0);
    EXPECT_NE(nodeOf(newBitmap())->character, node->character) << "one character per Bitmap";

    const Atom pixels = newBitmapData(kBitmapWidth, kBitmapHeight);
    // The second and third arguments are given values other than the defaults, so the reset after
    // the assignment below can be seen.
    const Atom bitmap = newBitmap({pixels, text("never"), kTrueAtom});
    EXPECT_EQ(get(bitmap, "bitmapData"), pixels);
    EXPECT_EQ(textOf(get(bitmap, "pixelSnapping")), "never");
    EXPECT_EQ(get(bitmap, "smoothing"), kTrueAtom);
    coreplayer::SCharacter* character = nodeOf(bitmap)->character;
    // Character bounds are in twentieths of a pixel: 12 x 9 pixels give 240 x 180.
    EXPECT_EQ(character->bounds.xmax, kBitmapWidth * 20);
    EXPECT_EQ(character->bounds.ymax, kBitmapHeight * 20);
    // The link runs both ways. The display knows the core it draws from and the node to tell when
    // the pixels change.
    EXPECT_EQ(character->bitmapDisplay->core(), &coreOf(pixels));
    EXPECT_EQ(character->bitmapDisplay->user(), nodeOf(bitmap));

    set(bitmap, "bitmapData", newBitmapData(3, 2));
    EXPECT_EQ(textOf(get(bitmap, "pixelSnapping")), "auto");
    EXPECT_EQ(get(bitmap, "smoothing"), kFalseAtom);
    // The character pointer was taken before the assignment, so this also shows that the same
    // character is resized, to 3 * 20 = 60, and not replaced by a new one.
    EXPECT_EQ(character->bounds.xmax, 60);

    const Atom disposed = newBitmapData(2, 2);
    call(disposed, "dispose");
    // The error itself isn't compared here; raised() is needed so that it doesn't leave the test
    // before the stored value is read.
    raised([&] { set(bitmap, "bitmapData", disposed); });
    EXPECT_EQ(get(bitmap, "bitmapData"), disposed) << "the value is kept before the check";
}

// Whichever of the node and its character goes first tells the other: a destroyed node
// is no longer told of the core's pixels, and a node whose movie lets its characters go
// drops the character; later writes reach neither.
TEST_F(BitmapDataTest, ABitmapNodeAndItsCharacterForgetEachOther) {
    const Atom pixels = newBitmapData(kBitmapWidth, kBitmapHeight);
    const Atom bitmap = newBitmap({pixels});
    coreplayer::SObject* node = nodeOf(bitmap);
    // Taken before the node is destroyed, as the path through the node must not be used
    // afterwards. The character's display is still there to be asked for its user.
    coreplayer::BitmapDisplayRef* shown = node->character->bitmapDisplay;
    ASSERT_EQ(shown->user(), node);
    EXPECT_TRUE(node->flags & coreplayer::SObject::kShowsBitmapData);
    node->destroy();
    EXPECT_EQ(shown->user(), nullptr);
    // A write makes the core tell its displays. With the user cleared, the display left behind has
    // no node to pass this on to.
    call(pixels, "setPixel32", {number(1), number(1), number(0xFF00FF00u)});

    coreplayer::ScriptPlayer* other = coreplayer::ScriptPlayer::create(player.get());
    keep(Atom(other));
    // The current movie decides which movie a new Bitmap's character belongs to. It is set just
    // for this one construction and cleared again, so that destroying the other movie later takes
    // this character with it and nothing else of the test.
    player->currentMovie = other;
    const Atom inOther = newBitmap({pixels});
    player->currentMovie = nullptr;
    coreplayer::SObject* otherNode = nodeOf(inOther);
    ASSERT_EQ(otherNode->character->movie, other);
    // The other direction: the character goes with its movie while the node lives on, so the node
    // has to lose both the pointer and the flag.
    other->destroy(true);
    EXPECT_EQ(otherNode->character, nullptr);
    EXPECT_FALSE(otherNode->flags & coreplayer::SObject::kShowsBitmapData);
    call(pixels, "setPixel32", {number(2), number(1), number(0xFF00FF00u)});
}

// noise draws from the minimal-standard generator (16807, then 282475249 from seed 1);
// seed 0 counts as 1, a low above 255 as 255, and unselected channels are 0.
TEST_F(BitmapDataTest, NoiseFollowsTheGeneratorAndClampsItsRange) {
    struct Case {
        const char* what;
        bool transparent;
        // In order: seed, low, high, channel mask and whether the noise is grey. The rows that
        // leave out the last one rely on its default of false.
        std::vector<Atom> arguments;
        uint32_t first, second;
    };
    // With the range 0 to 255 the value is the draw modulo 256: 16807 gives 0xA7 and 282475249
    // gives 0xF1. Grey noise uses one draw for a whole pixel, and so does red alone, which is why
    // these rows share the same two bytes. With the low limit at 255, every selected channel is
    // 255.
    const Case cases[] = {
        {"grey from seed 1",
         false,
         {number(1), number(0), number(255), number(7), kTrueAtom},
         0xFFA7A7A7u,
         0xFFF1F1F1u},
        {"seed 0 counts as 1",
         false,
         {number(0), number(0), number(255), number(7), kTrueAtom},
         0xFFA7A7A7u,
         0xFFF1F1F1u},
        {"red only", false, {number(1), number(0), number(255), number(1)}, 0xFFA70000u, 0xFFF10000u},
        {"no channels on a transparent bitmap",
         true,
         {number(5), number(0), number(255), number(0)},
         0xFF000000u,
         0xFF000000u},
        {"a low above 255", false, {number(9), number(300), number(10), number(7)}, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two pixels are just enough to show the first two draws, and thus that the generator
        // moves on between pixels.
        const Atom bitmap = newBitmapData(2, 1, c.transparent, 0);
        call(bitmap, "noise", c.arguments);
        EXPECT_EQ(coreOf(bitmap).getPixel32(0, 0), c.first);
        EXPECT_EQ(coreOf(bitmap).getPixel32(1, 0), c.second);
    }
}

// perlinNoise is fixed by its seed, keeps a transparent bitmap premultiplied, and with
// a base of 0 in x gives rows of one value.
TEST_F(BitmapDataTest, PerlinNoiseIsFixedBySeedAndKeepsColoursWithinAlpha) {
    auto perlin = [&](int32_t seed, double baseX, uint32_t channels, bool fractal) {
        const Atom bitmap = newBitmapData(kBitmapWidth, kBitmapHeight, true, 0);
        // The list is shorter than the three octaves and its second entry is not a Point. Neither
        // may raise an error; the call must go on without those offsets.
        const Atom offsets = keep(construct(definition("Array"), {newPoint(3, 7), text("not a point")}));
        call(bitmap, "perlinNoise",
             {number(baseX), number(6), number(3), number(seed), kFalseAtom, fractal ? kTrueAtom : kFalseAtom,
              number(channels), kFalseAtom, offsets});
        return bitmap;
    };
    const Atom first = perlin(42, 5, 15, true);
    // Same arguments, same pixels. The next two comparisons change one argument at a time, the
    // seed and then the fractal flag, to show that each has an effect.
    EXPECT_EQ(pixelsOf(coreOf(first)), pixelsOf(coreOf(perlin(42, 5, 15, true))));
    EXPECT_NE(pixelsOf(coreOf(first)), pixelsOf(coreOf(perlin(43, 5, 15, true))));
    EXPECT_NE(pixelsOf(coreOf(first)), pixelsOf(coreOf(perlin(42, 5, 15, false))));
    BitmapDataCore& stored = coreOf(first);
    // The raw words are needed because getPixel32 unpremultiplies and so would hide a colour
    // larger than its alpha. Pixel addresses are asked for between lock and unlock.
    ASSERT_TRUE(stored.canvas()->lock(nullptr, 0));
    for (int32_t y = 0; y < kBitmapHeight; ++y)
        for (int32_t x = 0; x < kBitmapWidth; ++x) {
            const uint32_t word = *reinterpret_cast<uint32_t*>(stored.canvas()->getPixelAddress(x, y));
            // In a premultiplied word no colour channel may exceed alpha. Noise drawn separately
            // for each channel would break that rule unless the colours are scaled before they are
            // stored.
            const uint32_t alpha = word >> 24;
            ASSERT_LE((word >> 16) & 255, alpha);
            ASSERT_LE((word >> 8) & 255, alpha);
            ASSERT_LE(word & 255, alpha);
        }
    stored.canvas()->unlock(render::Canvas::kUnchanged);
    // With a base of 0 the noise doesn't vary along x, so each pixel is compared with the first of
    // its row. Different rows may still differ, as the base in y is 6.
    BitmapDataCore& flat = coreOf(perlin(7, 0, 7, true));
    for (int32_t y = 0; y < kBitmapHeight; ++y)
        for (int32_t x = 1; x < kBitmapWidth; ++x)
            ASSERT_EQ(flat.getPixel32(x, y), flat.getPixel32(0, y)) << x << ", " << y;
}

}  // namespace
}  // namespace Quenvar

namespace Quenvar {
namespace {

// Pixels leave and return through byte arrays in the array's byte order and through
// vectors unpremultiplied, clipped to the bitmap.
TEST_F(BitmapDataTest, PixelBlocksTravelThroughByteArraysAndVectors) {
    const Atom bitmap = newBitmapData(kBitmapWidth, kBitmapHeight);
    paint(bitmap);
    const std::vector<uint32_t> painted = pixelsOf(coreOf(bitmap));
    // The unpremultiplied words stored again, as setPixel32 stores them.
    const Atom stored = newBitmapData(kBitmapWidth, kBitmapHeight, true, 0);
    // This is the result setPixels should give. Reading has already unpremultiplied the pixels,
    // and storing premultiplies them again; with the rounding in both steps the words are compared
    // with this second round and not with the painted bitmap.
    for (size_t i = 0; i < painted.size(); ++i)
        coreOf(stored).setPixel32(int32_t(i % kBitmapWidth), int32_t(i / kBitmapWidth), painted[i]);
    for (const char* endian : {"bigEndian", "littleEndian"}) {
        SCOPED_TRACE(endian);
        const Atom bytes = newByteArray(endian);
        // One byte in front makes the pixels start at offset 1, which shows that the copy begins
        // at the array's position and needs no alignment.
        call(bytes, "writeByte", {number(7)});
        // The rectangle is clipped to the full 12 x 9, so 432 bytes follow the first one: length
        // and position both end at 433.
        call(bitmap, "copyPixelsToByteArray", {newRectangle(-4, 0, 100, 100), bytes});
        EXPECT_EQ(core->toInt32(get(bytes, "length")), 1 + kBitmapWidth * kBitmapHeight * 4);
        EXPECT_EQ(core->toInt32(get(bytes, "position")), 1 + kBitmapWidth * kBitmapHeight * 4);
        set(bytes, "position", number(1));
        // readUnsignedInt follows the array's own byte order, so the same value comes back in both
        // rounds; the single byte read next is what shows the order.
        EXPECT_EQ(uint32_t(core->toInt32(call(bytes, "readUnsignedInt"))), painted[0]);
        const uint32_t firstByte = uint32_t(core->toInt32(call(bytes, "readUnsignedByte")));
        // The second pixel is 0xFF175A00. Its first byte is 0xFF in a big-endian array and 0x00 in
        // a little-endian one, so the two orders can't be mistaken for each other.
        const uint32_t word = painted[1];
        EXPECT_EQ(firstByte, std::string_view(endian) == "bigEndian" ? word >> 24 : word & 255)
            << "big-endian arrays hold alpha first";
        const Atom copy = newBitmapData(kBitmapWidth, kBitmapHeight, true, 0);
        set(bytes, "position", number(1));
        call(copy, "setPixels", {newRectangle(0, 0, kBitmapWidth, kBitmapHeight), bytes});
        EXPECT_EQ(pixelsOf(coreOf(copy)), pixelsOf(coreOf(stored)));
        const Atom fresh = call(bitmap, "getPixels", {newRectangle(0, 0, kBitmapWidth, kBitmapHeight)});
        EXPECT_EQ(core->toInt32(get(fresh, "length")), kBitmapWidth * kBitmapHeight * 4);
    }
    // Three columns from x = 1 and, after clipping, the 7 rows from y = 2: 21 elements.
    const Atom vector = call(bitmap, "getVector", {newRectangle(1, 2, 3, 100)});
    ASSERT_EQ(core->toInt32(get(vector, "length")), 3 * (kBitmapHeight - 2));
    // The vector is packed by the clipped width. Element 4 is column 1 of row 1 in the block, so
    // pixel (2, 3) and index 3 * 12 + 2 = 38 in the painted list.
    for (int32_t i = 0; i < 3 * (kBitmapHeight - 2); ++i)
        EXPECT_EQ(uint32_t(core->toInt32(getIndex(vector, uint32_t(i)))),
                  painted[(2 + i / 3) * kBitmapWidth + 1 + i % 3]);
    const Atom opaque = newBitmapData(2, 1, false, 0);
    const Atom input = newUintVector(0);
    // The first value has alpha 0 and would turn black if it were premultiplied. On an opaque
    // bitmap the colour must survive and just the alpha be replaced.
    call(input, "push", {number(0x00123456), number(0x80FFFFFFu)});
    call(opaque, "setVector", {newRectangle(0, 0, 2, 1), input});
    EXPECT_EQ(coreOf(opaque).getPixel32(0, 0), 0xFF123456u) << "an opaque bitmap stores alpha 255";
    EXPECT_EQ(coreOf(opaque).getPixel32(1, 0), 0xFFFFFFFFu);
}

// The dissolve sequence meets every pixel of the rectangle once over calls that chain
// their seeds, stops at once for a 1-pixel-wide rectangle, and a count far beyond the
// rectangle ends as quickly as one round of it.
TEST_F(BitmapDataTest, PixelDissolveCoversTheRectangleOnce) {
    const Atom source = newBitmapData(kBitmapWidth, kBitmapHeight);
    paint(source);
    const Atom bitmap = newBitmapData(kBitmapWidth, kBitmapHeight, true, 0);
    const Atom area = newRectangle(0, 0, kBitmapWidth, kBitmapHeight);
    const Atom origin = newPoint(0, 0);
    // Each call returns the seed from which the next one goes on. Dropping a returned seed would
    // make the next call repeat pixels it has already handled.
    int32_t seed = 5;
    int32_t handled = 0;
    // Uneven steps, one of them a single pixel, so that a call may stop anywhere in a row. They
    // add up to 91 of the 107 steps, which is why the bitmaps still differ below.
    for (int32_t step : {10, 30, 1, 50}) {
        seed =
            core->toInt32(call(bitmap, "pixelDissolve", {source, area, origin, number(seed), number(step)}));
        handled += step;
    }
    EXPECT_NE(pixelsOf(coreOf(bitmap)), pixelsOf(coreOf(source)));
    // The remaining 107 - 91 = 16 steps complete the round.
    seed = core->toInt32(
        call(bitmap, "pixelDissolve",
             {source, area, origin, number(seed), number(kBitmapWidth * kBitmapHeight - 1 - handled)}));
    EXPECT_EQ(pixelsOf(coreOf(bitmap)), pixelsOf(coreOf(source)))
        << "every pixel once the counts reach w*h - 1";

    // The returned seed is the given 77, so the call made no step.
    EXPECT_EQ(
        core->toInt32(call(bitmap, "pixelDissolve",
                           {source, newRectangle(0, 0, 1, kBitmapHeight), origin, number(77), number(5)})),
        77);
    // The bitmap is its own source here, and the last argument is the colour the visited pixels
    // get.
    const Atom filled = newBitmapData(kBitmapWidth, kBitmapHeight, true, 0);
    const int32_t far =
        core->toInt32(call(filled, "pixelDissolve",
                           {filled, area, origin, number(3), number(2147483647.0), number(0xFF00FF00u)}));
    for (const uint32_t pixel : pixelsOf(coreOf(filled))) ASSERT_EQ(pixel, 0xFF00FF00u);
    BitmapDataCore& direct = coreOf(newBitmapData(kBitmapWidth, kBitmapHeight, true, 0));
    // One round is 107 steps. Taking 1 off before the remainder and adding it back keeps the count
    // between 1 and 107, so an exact multiple means a full round and not none. Here (2147483647 -
    // 1) % 107 + 1 = 67 steps must return the same seed as the huge count.
    EXPECT_EQ(direct.pixelDissolve(direct, SRECT{0, kBitmapWidth, 0, kBitmapHeight}, SPOINT{0, 0}, 3,
                                   (2147483647 - 1) % (kBitmapWidth * kBitmapHeight - 1) + 1, 0xFF00FF00u),
              far)
        << "whole rounds of the sequence end where they start";
}

// The colour bounds of matching (or, without findColor, differing) pixels, and the
// counts of each channel's values.
TEST_F(BitmapDataTest, ColourBoundsAndHistogramReadTheUnpremultipliedPixels) {
    const Atom bitmap = newBitmapData(kBitmapWidth, kBitmapHeight, true, 0x80FF0000u);
    // Returns x, y, width and height in that order, so one comparison covers the whole rectangle.
    auto bounds = [&](uint32_t mask, uint32_t colour, bool find) {
        const Atom r =
            call(bitmap, "getColorBoundsRect", {number(mask), number(colour), find ? kTrueAtom : kFalseAtom});
        return std::vector<int32_t>{core->toInt32(get(r, "x")), core->toInt32(get(r, "y")),
                                    core->toInt32(get(r, "width")), core->toInt32(get(r, "height"))};
    };
    EXPECT_EQ(bounds(0xFFFFFFFFu, 0x80FF0000u, true),
              (std::vector<int32_t>{0, 0, kBitmapWidth, kBitmapHeight}));
    // No pixel differs, and the answer is a rectangle of zeros, not null or an error.
    EXPECT_EQ(bounds(0xFFFFFFFFu, 0x80FF0000u, false), (std::vector<int32_t>{0, 0, 0, 0}));
    call(bitmap, "setPixel32", {number(0), number(0), number(0xFF00FF00u)});
    call(bitmap, "setPixel32", {number(4), number(6), number(0xFF00FF00u)});
    // The two green pixels are at (0, 0) and (4, 6). The bounds include both, so the width is 4 -
    // 0 + 1 = 5 and the height 6 - 0 + 1 = 7.
    EXPECT_EQ(bounds(0xFFFFFFFFu, 0xFF00FF00u, true), (std::vector<int32_t>{0, 0, 5, 7}));
    // The mask keeps alpha alone, and the search is for pixels that do not match 0x80. Those are
    // again the two opaque ones, found by the opposite test.
    EXPECT_EQ(bounds(0xFF000000u, 0x80000000u, false), (std::vector<int32_t>{0, 0, 5, 7}));
    const Atom opaque = newBitmapData(kBitmapWidth, kBitmapHeight, false, 0x000000);
    call(opaque, "setPixel", {number(3), number(2), number(0x00FF00)});
    // The third argument is left out. Finding a box one pixel wide shows that it defaults to true;
    // a search for differing pixels would span the bitmap.
    const Atom r = call(opaque, "getColorBoundsRect", {number(0x00FFFFFF), number(0x00FF00)});
    EXPECT_EQ(core->toInt32(get(r, "x")), 3) << "an opaque bitmap's colour is not premultiplied away";
    EXPECT_EQ(core->toInt32(get(r, "width")), 1);

    // Clipped to columns 0 to 4 and 9 rows, 45 pixels, which still include both green ones.
    const Atom histogram = call(bitmap, "histogram", {newRectangle(-5, 0, 10, 100)});
    ASSERT_EQ(core->toInt32(get(histogram, "length")), 4);
    // Channels are indexed red 0, green 1, blue 2, alpha 3, and the second index is the channel's
    // value from 0 to 255.
    auto count = [&](uint32_t channel, uint32_t value) {
        return core->toInt32(getIndex(getIndex(histogram, channel), value));
    };
    const int32_t area = 5 * kBitmapHeight;
    // 45 - 2 = 43 pixels are red. They count as 255 although half transparent, because the
    // histogram reads the unpremultiplied value.
    EXPECT_EQ(count(0, 255), area - 2);
    EXPECT_EQ(count(0, 0), 2);
    EXPECT_EQ(count(1, 255), 2);
    EXPECT_EQ(count(2, 0), area);
    EXPECT_EQ(count(3, 0x80), area - 2);
    EXPECT_EQ(count(3, 0xFF), 2);
    // Without a rectangle the whole bitmap is counted: no pixel has blue, so the entry for 0 holds
    // all 108.
    const Atom whole = call(bitmap, "histogram");
    EXPECT_EQ(core->toInt32(getIndex(getIndex(whole, 2), 0)), kBitmapWidth * kBitmapHeight);
}

// The root movie holds a transparent lossless bitmap character (id 5) that the
// BitmapData class is bound to, as a symbol class binds a subclass.
class LibraryBitmapDataTest : public BitmapDataTest {
protected:
    std::vector<swfwriter::Tag> movieTags() override {
        swfwriter::Bitmap bitmap;
        bitmap.id = 5;
        bitmap.width = 7;
        bitmap.height = 4;
        // The alpha mixes opaque pixels (i divisible by 3), partial ones and, at i = 5 for
        // example, a fully transparent one, so that premultiplied storage matters for the
        // comparisons.
        for (int i = 0; i < 7 * 4; ++i) {
            const auto alpha = uint8_t(i % 3 == 0 ? 255 : 40 * (i % 5));
            // The tag's colours are scaled by alpha here. For i = 1 the alpha is 40, so red 30
            // becomes 4, green 91 becomes 14 and blue 7 becomes 1.
            auto channel = [&](int value) { return uint8_t(value * alpha / 255); };
            bitmap.pixels.push_back(
                swfwriter::Rgba{channel(30 * i % 256), channel(90 + i), channel(7 * i % 256), alpha});
        }
        // The shape with id 6 is the character of another kind that the test of a wrong binding
        // needs.
        return {bitmap, swfwriter::solidShape(6, swfwriter::Rgba{0, 0, 255, 255})};
    }
    // Binds the BitmapData class itself, so from then on newBitmapData in the same test gives
    // bitmaps of character 5. Call it before making the bitmaps under test, and check the returned
    // character for null.
    coreplayer::SCharacter* bindLibraryBitmap() {
        coreplayer::SCharacter* character = player->rootMovie->findCharacter(5);
        auto* world = static_cast<coreplayer::PlayerToplevel*>(toplevel);
        world->classMapOf(player->rootMovie)
            ->bindClass(character,
                        static_cast<ClassClosure*>(atomObject(definition("BitmapData", "vantor.display"))));
        return character;
    }
    // Raw canvas words, still premultiplied, which makes them comparable with the tag's pixels
    // without rounding. The unlock says the canvas is unchanged; reading this way also leaves a
    // shared canvas shared, which the sharing test relies on.
    static std::vector<uint32_t> storedWords(BitmapDataCore& core) {
        std::vector<uint32_t> words;
        render::Canvas& canvas = *core.canvas();
        canvas.lock(nullptr, 0);
        for (int32_t y = 0; y < core.getHeight(); ++y)
            for (int32_t x = 0; x < core.getWidth(); ++x)
                words.push_back(*reinterpret_cast<const uint32_t*>(canvas.getPixelAddress(x, y)));
        canvas.unlock(render::Canvas::kUnchanged);
        return words;
    }
};

// A class bound to a library bitmap makes bitmaps of the tag's decoded pixels whatever
// size is asked; a write to one reaches neither the character nor another bitmap of it.
TEST_F(LibraryBitmapDataTest, ABoundClassMakesBitmapsOfTheLibraryPixels) {
    coreplayer::SCharacter* character = bindLibraryBitmap();
    ASSERT_NE(character, nullptr);
    render::SBitmapCore* decoded = character->decodedBitmap();
    ASSERT_NE(decoded, nullptr);
    std::vector<uint32_t> tagPixels;
    decoded->lockBits(false);
    for (int32_t y = 0; y < decoded->getHeight(); ++y)
        for (int32_t x = 0; x < decoded->getWidth(); ++x) {
            const render::RGBI p = decoded->fetch(x, y);
            // Packed in the order of the canvas words and without unpremultiplying, so the list
            // can be compared with storedWords directly.
            tagPixels.push_back(uint32_t(p.alpha) << 24 | uint32_t(p.red) << 16 | uint32_t(p.green) << 8 |
                                p.blue);
        }
    decoded->unlockBits();

    const Atom first = newBitmapData(1, 1);
    // Asks for a larger, opaque bitmap, where the first asked for a smaller one. Both must come
    // out with the library's pixels.
    const Atom second = newBitmapData(100, 100, false);
    EXPECT_EQ(core->toInt32(get(first, "width")), 7);
    EXPECT_EQ(core->toInt32(get(first, "height")), 4);
    EXPECT_EQ(get(first, "transparent"), kTrueAtom);
    EXPECT_EQ(storedWords(coreOf(first)), tagPixels);
    call(first, "setPixel32", {number(2), number(1), number(0xFF00FF00u)});
    call(first, "fillRect", {newRectangle(0, 3, 7, 1), number(0)});
    EXPECT_EQ(coreOf(first).getPixel32(2, 1), 0xFF00FF00u);
    EXPECT_EQ(storedWords(coreOf(second)), tagPixels) << "the second bitmap keeps the library pixels";
    // Made after the first bitmap was written to, so a write that had reached the character's own
    // pixels would show up here.
    EXPECT_EQ(storedWords(coreOf(newBitmapData(3, 3))), tagPixels) << "so does a later one";
}

// Bitmaps of a bound class share the character's pixels until each first writes: the
// writer gets its own copy, and neither the other sharers nor the tag's pixels change.
TEST_F(LibraryBitmapDataTest, BoundBitmapsShareTheLibraryPixelsUntilTheirFirstWrite) {
    coreplayer::SCharacter* character = bindLibraryBitmap();
    ASSERT_NE(character, nullptr);
    const Atom first = newBitmapData(1, 1);
    const Atom second = newBitmapData(1, 1);
    const Atom cloned = call(first, "clone");
    ASSERT_NE(coreOf(first).canvas(), nullptr);
    EXPECT_TRUE(coreOf(first).sharesLibraryPixels());
    EXPECT_EQ(coreOf(first).canvas(), coreOf(second).canvas()) << "one pixel buffer";
    EXPECT_EQ(coreOf(cloned).canvas(), coreOf(first).canvas()) << "a clone of a sharer shares too";
    // The buffer they share is the one the character holds, not one that the first bitmap passed
    // on to the second.
    EXPECT_EQ(coreOf(first).canvas(), character->sharedLibraryPixels.get());
    const std::vector<uint32_t> libraryWords = storedWords(coreOf(second));
    render::Canvas* library = coreOf(second).canvas();

    // Each writing native copies before it writes; a read before it does not.
    const std::vector<std::pair<const char*, std::vector<Atom>>> writes = {
        {"setPixel32", {number(2), number(1), number(0xFF00FF00u)}},
        {"fillRect", {newRectangle(0, 3, 7, 1), number(0xFF0000FFu)}},
        {"floodFill", {number(0), number(0), number(0xFFFF0000u)}},
        {"scroll", {number(1), number(1)}},
        {"noise", {number(3)}},
        {"draw", {second}},
    };
    // A new sharer for every native, so each one starts from the shared buffer; a writer that
    // already had its own copy would prove nothing about the next call.
    for (const auto& [name, arguments] : writes) {
        SCOPED_TRACE(name);
        const Atom writer = newBitmapData(1, 1);
        // A read first, to show that reading does not end the sharing. The assertion after it also
        // guards the row: the writer must still share when the write comes.
        call(writer, "getPixel32", {number(2), number(1)});
        ASSERT_EQ(coreOf(writer).canvas(), library);
        call(writer, name, arguments);
        EXPECT_FALSE(coreOf(writer).sharesLibraryPixels());
        EXPECT_NE(coreOf(writer).canvas(), library);
        // Guards against a native that makes the copy and then writes nothing, or writes to the
        // shared buffer instead. The line after it checks the other side, that the sharer's words
        // stay as they were.
        EXPECT_NE(storedWords(coreOf(writer)), libraryWords) << "the write reached the copy";
        EXPECT_EQ(storedWords(coreOf(second)), libraryWords);
    }
    // The draw row read from this bitmap as its source; being drawn must not give it a copy
    // either.
    EXPECT_EQ(coreOf(second).canvas(), library);
    EXPECT_EQ(storedWords(coreOf(cloned)), libraryWords);
    render::SBitmapCore* decoded = character->decodedBitmap();
    decoded->lockBits(false);
    for (int32_t y = 0; y < decoded->getHeight(); ++y)
        for (int32_t x = 0; x < decoded->getWidth(); ++x) {
            const render::RGBI p = decoded->fetch(x, y);
            EXPECT_EQ(uint32_t(p.alpha) << 24 | uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue,
                      libraryWords[size_t(y * decoded->getWidth() + x)])
                << x << "," << y;
        }
    decoded->unlockBits();
}

// A Bitmap whose class is bound to a library bitmap shows that bitmap's pixels, shared
// until the first write; a Bitmap class bound to another kind of character is
// InvalidSWFError 2136 and halts the player (next test).
TEST_F(LibraryBitmapDataTest, ABitmapOfABoundClassShowsTheLibraryBitmap) {
    coreplayer::SCharacter* character = player->rootMovie->findCharacter(5);
    auto* world = static_cast<coreplayer::PlayerToplevel*>(toplevel);
    auto* bitmapClass = static_cast<ClassClosure*>(atomObject(definition("Bitmap", "vantor.display")));
    // Binds the Bitmap class here and leaves BitmapData unbound, so a plain newBitmapData in this
    // test still gives an ordinary bitmap.
    world->classMapOf(player->rootMovie)->bindClass(character, bitmapClass);
    // Constructed without arguments. The pixels come from the binding, where an unbound Bitmap
    // would have a null bitmapData.
    const Atom shown = newBitmap();
    const Atom pixels = get(shown, "bitmapData");
    ASSERT_NE(pixels, kNullObjectAtom);
    EXPECT_EQ(core->toInt32(get(pixels, "width")), 7);
    EXPECT_EQ(core->toInt32(get(pixels, "height")), 4);
    EXPECT_TRUE(coreOf(pixels).sharesLibraryPixels());
    EXPECT_EQ(coreOf(pixels).canvas(), character->sharedLibraryPixels.get());
    ASSERT_NE(nodeOf(shown), nullptr);
    EXPECT_EQ(nodeOf(shown)->character->bitmapDisplay->core(), &coreOf(pixels));
    const Atom own = newBitmapData(3, 3);
    EXPECT_EQ(get(newBitmap({own}), "bitmapData"), own) << "given pixels replace the library's";
}

// Character 6 is a solid shape, which has no bitmap for a Bitmap to show. The refusal does more
// than raise an error: it also sets the flag that stops the player.
TEST_F(LibraryBitmapDataTest, ABitmapOfAClassBoundToAShapeIsInvalidData) {
    auto* world = static_cast<coreplayer::PlayerToplevel*>(toplevel);
    auto* bitmapClass = static_cast<ClassClosure*>(atomObject(definition("Bitmap", "vantor.display")));
    world->classMapOf(player->rootMovie)->bindClass(player->rootMovie->findCharacter(6), bitmapClass);
    // The refusal names the calling code's URL; called from here, with no code running,
    // looking that up raises 2000 in place of 2136. Either way the player is halted
    // before a Bitmap is made.
    const Raised error = raised([&] { newBitmap(); });
    EXPECT_TRUE(error.errorId == 2136 || error.errorId == 2000) << error.message;
    EXPECT_TRUE(player->resourceLimitHit);
}

// The shared pixels live while any sharer holds them: after the movie's characters go,
// a sharer and a Bitmap showing it still read them, and the first write copies them.
TEST_F(LibraryBitmapDataTest, ASharerOutlivesTheMovieThatDefinedItsPixels) {
    ASSERT_NE(bindLibraryBitmap(), nullptr);
    const Atom sharer = newBitmapData(1, 1);
    const Atom shown = newBitmap({sharer});
    const std::vector<uint32_t> libraryWords = storedWords(coreOf(sharer));
    ASSERT_TRUE(coreOf(sharer).sharesLibraryPixels());
    coreplayer::SObject* node = nodeOf(shown);
    ASSERT_NE(node, nullptr);
    // Asks for the fill bitmap before the movie goes, so that the display already has one made
    // from the shared pixels when their character is destroyed.
    ASSERT_NE(node->character->bitmapDisplay->fillBitmap(), nullptr);

    player->unloadAllLevels();
    // Confirms that the character really is gone; otherwise the reads below would prove nothing
    // about the sharer's own hold on the pixels.
    ASSERT_EQ(player->rootMovie->findCharacter(5), nullptr);
    EXPECT_EQ(storedWords(coreOf(sharer)), libraryWords);
    // The colour is opaque, so premultiplying leaves it as it is and the stored word can be
    // expected literally. The other 27 words must come over into the copy unchanged.
    call(sharer, "setPixel32", {number(0), number(0), number(0xFF102030u)});
    std::vector<uint32_t> expected = libraryWords;
    expected[0] = 0xFF102030u;
    EXPECT_EQ(storedWords(coreOf(sharer)), expected);
}

// encode checks its bitmap and arguments before it writes a byte: a missing core 2015,
// null arguments 2007 naming them, a rectangle clipped to nothing 2006, a compressor of
// no encoder-options class 2004, a shareable array 3735.
TEST_F(BitmapDataTest, EncodeRaisesItsErrorsBeforeItWrites) {
    const Atom bitmap = newBitmapData(kBitmapWidth, kBitmapHeight);
    const Atom disposed = newBitmapData(4, 4);
    call(disposed, "dispose");
    const Atom rect = newRectangle(0, 0, 4, 4);
    const Atom png = keep(construct(definition("PNGEncoderOptions", "vantor.display")));
    const Atom shared = newByteArray();
    set(shared, "shareable", kTrueAtom);
    // The class picks the writer, not the fields an object happens to have.
    const Atom lookalike = keep(construct(definition("Object")));
    set(lookalike, "quality", number(80));
    struct Case {
        const char* what;
        std::vector<Atom> arguments;
        // The bitmap encode is called on; just the first row uses the disposed one.
        Atom receiver;
        int classId;
        int32_t errorId;
    };
    // The arguments are constructed here, outside raised(), so an error from building them fails
    // the test at once and can't pass for the error of encode.
    const Case cases[] = {
        {"a disposed bitmap", {rect, png}, disposed, Toplevel::kArgumentErrorClass, 2015},
        {"a null rectangle", {kNullObjectAtom, png}, bitmap, Toplevel::kTypeErrorClass, 2007},
        {"a null compressor", {rect, kNullObjectAtom}, bitmap, Toplevel::kTypeErrorClass, 2007},
        {"a rectangle outside",
         {newRectangle(kBitmapWidth, 0, 5, 5), png},
         bitmap,
         Toplevel::kArgumentErrorClass,
         2006},
        {"a rectangle of no width",
         {newRectangle(2, 2, 0, 5), png},
         bitmap,
         Toplevel::kArgumentErrorClass,
         2006},
        {"a Point for options", {rect, newPoint(1, 1)}, bitmap, Toplevel::kArgumentErrorClass, 2004},
        {"a plain object for options",
         {rect, keep(construct(definition("Object")))},
         bitmap,
         Toplevel::kArgumentErrorClass,
         2004},
        {"an object with a quality field", {rect, lookalike}, bitmap, Toplevel::kArgumentErrorClass, 2004},
        {"a shareable array", {rect, png, shared}, bitmap, Toplevel::kArgumentErrorClass, 3735},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Raised error = raised([&] { call(c.receiver, "encode", c.arguments); });
        EXPECT_EQ(error.classId, c.classId) << error.message;
        EXPECT_EQ(error.errorId, c.errorId) << error.message;
    }
    // The refused array is the one given here, and it must not have received even a file
    // signature.
    EXPECT_EQ(core->toInt32(get(shared, "length")), 0);
}

// The PNG options pick the compression: an opaque-looking transparent bitmap is written
// as RGBA with fastCompression, as RGB without. The clipped rectangle is appended at
// the array's position, and the file reads back to the bitmap's pixels.
TEST_F(BitmapDataTest, EncodeAppendsAPngOfTheClippedRectangle) {
    const Atom bitmap = newBitmapData(kBitmapWidth, kBitmapHeight, true, 0xFF336699u);
    // Row 2 gets a different blue in every column, so a file shifted by a row or a column would
    // not compare equal.
    for (int32_t x = 0; x < kBitmapWidth; ++x)
        call(bitmap, "setPixel32", {number(x), number(2), number(0xFF000000u + x)});
    struct Case {
        const char* what;
        std::vector<Atom> constructorArguments;
        Atom setFast;  // undefined: leave the field as constructed
        // The colour type as PNG numbers it: 2 is RGB and 6 is RGB with alpha.
        uint8_t colourType;
    };
    const Case cases[] = {
        {"default options", {}, kUndefinedAtom, 2},
        {"fast from the constructor", {kTrueAtom}, kUndefinedAtom, 6},
        {"fast set on the field", {}, kTrueAtom, 6},
        {"fast cleared on the field", {kTrueAtom}, kFalseAtom, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Atom options =
            keep(construct(definition("PNGEncoderOptions", "vantor.display"), c.constructorArguments));
        // Tells a row that sets the field from one that leaves it alone. Setting it to false is a
        // case of its own, as it has to override the constructor's true.
        if (c.setFast != kUndefinedAtom) set(options, "fastCompression", c.setFast);
        const Atom bytes = newByteArray();
        // Ten known bytes in front show that the file starts at the position and overwrites
        // nothing before it.
        for (int i = 0; i < 10; ++i) call(bytes, "writeByte", {number(100 + i)});
        const Atom result = call(bitmap, "encode", {newRectangle(-3, 1, 8, 100), options, bytes});
        EXPECT_EQ(result, bytes) << "the given array is the one returned";
        ByteArray& array = static_cast<ByteArrayObject*>(atomObject(bytes))->byteArray();
        // The ten bytes, the 8-byte signature and a 25-byte IHDR chunk (length 4, type 4, data 13,
        // checksum 4). Past this check the header can be read by offset.
        ASSERT_GT(array.length(), 10u + 8u + 25u);
        EXPECT_EQ(array.position(), array.length());
        const uint8_t* data = array.readableArray();
        for (int i = 0; i < 10; ++i) EXPECT_EQ(data[i], 100 + i);
        const uint8_t* file = data + 10;
        // The signature takes 8 bytes, then chunk length, type, width and height take 4 each and
        // the bit depth 1, so the colour type is at offset 25.
        EXPECT_EQ(file[25], c.colourType);

        pngtest::VectorTarget target;
        // The decoder gets the bytes after the prefix. Its size is known once readHeader has
        // succeeded, so that comes before the size checks and decode.
        codecs::png::PngDecoder decoder(file, array.length() - 10, target);
        ASSERT_TRUE(decoder.readHeader());
        ASSERT_EQ(decoder.width(), 5);
        ASSERT_EQ(decoder.height(), kBitmapHeight - 1);
        ASSERT_TRUE(decoder.decode());
        // Row y of the file is row y + 1 of the bitmap, since the rectangle starts at y = 1. Every
        // pixel here is opaque, so RGB and RGBA files must read back to the same words.
        for (int32_t y = 0; y < kBitmapHeight - 1; ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(target.words[size_t(y) * 5 + x], coreOf(bitmap).getPixel32(x, y + 1))
                    << x << "," << y;
    }
    const Atom fresh =
        call(bitmap, "encode",
             {newRectangle(0, 0, 2, 2), keep(construct(definition("PNGEncoderOptions", "vantor.display")))});
    EXPECT_GT(core->toInt32(get(fresh, "length")), 8);
    EXPECT_EQ(get(fresh, "position"), get(fresh, "length")) << "a new array is made without one";
}

// The options classes store their constructor's arguments unchecked, with the defaults
// quality 80 and quantization 20, colorSpace "auto", trimFlexBits 0.
TEST_F(BitmapDataTest, EncoderOptionsHoldTheirFields) {
    const Atom jpeg = keep(construct(definition("JPEGEncoderOptions", "vantor.display")));
    EXPECT_EQ(core->toInt32(get(jpeg, "quality")), 80);
    const Atom jpegHigh = keep(construct(definition("JPEGEncoderOptions", "vantor.display"), {number(250)}));
    EXPECT_EQ(core->toInt32(get(jpegHigh, "quality")), 250) << "checked by encode, not by the constructor";
    const Atom xr = keep(construct(definition("JPEGXREncoderOptions", "vantor.display")));
    EXPECT_EQ(core->toInt32(get(xr, "quantization")), 20);
    EXPECT_EQ(textOf(get(xr, "colorSpace")), "auto");
    EXPECT_EQ(core->toInt32(get(xr, "trimFlexBits")), 0);
    // Each value differs from its default, and 300 is beyond what encode accepts for trimFlexBits;
    // the constructor must keep it as given.
    const Atom xrGiven = keep(construct(definition("JPEGXREncoderOptions", "vantor.display"),
                                        {number(0), text("4:2:0"), number(300)}));
    EXPECT_EQ(core->toInt32(get(xrGiven, "quantization")), 0);
    EXPECT_EQ(textOf(get(xrGiven, "colorSpace")), "4:2:0");
    EXPECT_EQ(core->toInt32(get(xrGiven, "trimFlexBits")), 300);
}

// Each options class's fields are checked before anything is written: JPEG quality
// and JPEG XR quantization above 100 and trimFlexBits above 255 are RangeError 2006, a
// null colorSpace TypeError 2007, one outside the four names ArgumentError 2004.
TEST_F(BitmapDataTest, EncodeChecksTheFieldsOfItsOptions) {
    const Atom bitmap = newBitmapData(kBitmapWidth, kBitmapHeight);
    struct Case {
        const char* what;
        const char* className;
        const char* field;
        Atom value;
        int classId;
        int32_t errorId;
    };
    // The numbers sit one past each limit. 2^32 - 1 would be -1 if the field were read as signed,
    // and would then pass a check of the upper limit alone. "AUTO" shows that the names are
    // compared with their case.
    const Case cases[] = {
        {"JPEG quality 101", "JPEGEncoderOptions", "quality", number(101), Toplevel::kRangeErrorClass, 2006},
        {"JPEG quality 2^32 - 1", "JPEGEncoderOptions", "quality", number(4294967295.0),
         Toplevel::kRangeErrorClass, 2006},
        {"quantization 101", "JPEGXREncoderOptions", "quantization", number(101), Toplevel::kRangeErrorClass,
         2006},
        {"a null colorSpace", "JPEGXREncoderOptions", "colorSpace", kNullObjectAtom,
         Toplevel::kTypeErrorClass, 2007},
        {"colorSpace 4:1:1", "JPEGXREncoderOptions", "colorSpace", text("4:1:1"),
         Toplevel::kArgumentErrorClass, 2004},
        {"colorSpace AUTO", "JPEGXREncoderOptions", "colorSpace", text("AUTO"), Toplevel::kArgumentErrorClass,
         2004},
        {"trimFlexBits 256", "JPEGXREncoderOptions", "trimFlexBits", number(256), Toplevel::kRangeErrorClass,
         2006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The object is built with valid defaults and the bad value is set on the field
        // afterwards, so the error can come from encode's own check.
        const Atom options = keep(construct(definition(c.className, "vantor.display")));
        set(options, c.field, c.value);
        const Atom bytes = newByteArray();
        const Raised error = raised([&] {
            call(bitmap, "encode", {newRectangle(0, 0, 4, 4), options, bytes});
        });
        EXPECT_EQ(error.classId, c.classId) << error.message;
        EXPECT_EQ(error.errorId, c.errorId) << error.message;
        EXPECT_EQ(core->toInt32(get(bytes, "length")), 0);
    }
}

// JPEG XR options write the clipped rectangle at the array's position, every band
// coded; quantization 0 is lossless: the file decodes to the bitmap's pixels exactly in
// 4:4:4 ("auto" too), within the chroma's subsampling in 4:2:2 and 4:2:0, and an
// opaque bitmap and a transparent one (with its alpha plane) both come back. The bitmap
// is unlocked afterwards.
TEST_F(BitmapDataTest, EncodeAppendsAJpegXrOfTheClippedRectangle) {
    const Atom transparent = newBitmapData(kBitmapWidth, kBitmapHeight, true, 0xFF336699u);
    const Atom opaque = newBitmapData(kBitmapWidth, kBitmapHeight, false, 0);
    for (int32_t y = 0; y < kBitmapHeight; ++y)
        for (int32_t x = 0; x < kBitmapWidth; ++x) {
            // Smooth ramps with a step of noise: every band has values to code.
            const uint32_t colour = 0xFF000000u | uint32_t(x * 9 + y * 3 + (x * y % 3)) << 16 |
                                    uint32_t(40 + x * 4 + y * 5) << 8 |
                                    uint32_t(200 - x * 3 - y + (x + y) % 2);
            call(opaque, "setPixel32", {number(x), number(y), number(colour & 0xFFFFFFFFu)});
            // The right half, from x = 6, is half transparent, so the file's alpha plane has an
            // edge to reproduce and the colours there are premultiplied on comparison.
            call(transparent, "setPixel32",
                 {number(x), number(y), number(x < kBitmapWidth / 2 ? colour : 0x80E07020u)});
        }
    struct Case {
        const char* colorSpace;
        uint32_t quantization;
        bool transparent;
        int largestDifference;  // of each channel against the bitmap's pixel
    } cases[] = {
        {"auto", 0, false, 0},   {"4:4:4", 0, false, 0},   {"4:4:4", 0, true, 0},   {"4:2:2", 0, false, 8},
        {"4:2:0", 0, false, 12}, {"4:4:4", 30, false, 12}, {"4:2:0", 60, true, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.colorSpace << " q " << c.quantization << (c.transparent ? " transparent" : ""));
        const Atom bitmap = c.transparent ? transparent : opaque;
        const Atom options = keep(construct(definition("JPEGXREncoderOptions", "vantor.display"),
                                            {number(c.quantization), text(c.colorSpace), number(0)}));
        const Atom bytes = newByteArray();
        for (int i = 0; i < 10; ++i) call(bytes, "writeByte", {number(100 + i)});
        EXPECT_EQ(call(bitmap, "encode", {newRectangle(-3, 1, 100, 100), options, bytes}), bytes);
        // Encoding reads the canvas under a lock, and a lock left behind would show in this count.
        EXPECT_EQ(coreOf(bitmap).canvas()->lockCount, 0u);
        ByteArray& array = static_cast<ByteArrayObject*>(atomObject(bytes))->byteArray();
        EXPECT_EQ(array.position(), array.length());
        ASSERT_GT(array.length(), 10u);
        const uint8_t* data = array.readableArray();
        for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(data[i], 100 + i);
        // The source below holds a plain pointer into this vector, so the vector has to live until
        // decoding is done.
        const std::vector<uint8_t> file(data + 10, data + array.length());
        codecs::ImageSource source;
        source.data = file.data();
        source.length = file.size();
        ASSERT_EQ(codecs::imageKindOf(file.data(), file.size()), codecs::ImageKind::kJpegXr);
        codecs::ImageHeader header;
        ASSERT_EQ(codecs::readImageHeader(codecs::ImageKind::kJpegXr, source, header),
                  codecs::DecodeStatus::kDone);
        ASSERT_EQ(header.width, kBitmapWidth);
        ASSERT_EQ(header.height, kBitmapHeight - 1);
        // The opaque bitmap's file has no alpha, and the transparent one's must say that it has.
        EXPECT_EQ(header.alpha, c.transparent);
        std::vector<uint32_t> words(size_t(header.width) * size_t(header.height));
        // The header read above gives the size of the buffer; a row is width * 4 bytes with no
        // padding.
        ASSERT_EQ(codecs::decodeImage(codecs::ImageKind::kJpegXr, source, header,
                                      reinterpret_cast<uint8_t*>(words.data()), header.width * 4),
                  codecs::DecodeStatus::kDone);
        int largest = 0;
        for (int32_t y = 0; y < header.height; ++y)
            for (int32_t x = 0; x < header.width; ++x) {
                // The decoder's words are premultiplied.
                const uint32_t expected = codecs::premultipliedArgb(coreOf(bitmap).getPixel32(x, y + 1));
                const uint32_t decoded = words[size_t(y) * size_t(header.width) + size_t(x)];
                // Goes over all four bytes, alpha included, and keeps the single largest
                // difference; an average would hide one badly wrong pixel.
                for (int shift = 0; shift < 32; shift += 8)
                    largest = std::max(
                        largest, std::abs(int(expected >> shift & 0xFF) - int(decoded >> shift & 0xFF)));
            }
        EXPECT_LE(largest, c.largestDifference);
    }
}

// JPEG options write the clipped rectangle at the array's position; the file reads back
// to the bitmap's colours, closer at a higher quality. A transparent bitmap is written
// un-premultiplied, alpha dropped: byte for byte as an opaque bitmap of its colours.
TEST_F(BitmapDataTest, EncodeAppendsAJpegOfTheClippedRectangle) {
    const Atom transparent = newBitmapData(kBitmapWidth, kBitmapHeight, true, 0xFF336699u);
    for (int32_t y = 0; y < kBitmapHeight; ++y)
        for (int32_t x = 0; x < kBitmapWidth / 2; ++x)
            call(transparent, "setPixel32", {number(x), number(y), number(0x80E07020u)});
    const Atom opaque = newBitmapData(kBitmapWidth, kBitmapHeight, false, 0);
    // Filled with what the transparent bitmap reads back, not with the literals, so both hold the
    // same colours after the rounding of premultiplied storage. The opaque bitmap replaces the
    // alpha with 255.
    for (int32_t y = 0; y < kBitmapHeight; ++y)
        for (int32_t x = 0; x < kBitmapWidth; ++x)
            call(opaque, "setPixel32", {number(x), number(y), number(coreOf(transparent).getPixel32(x, y))});
    // Returns the file without the ten bytes in front. The checks are EXPECTs because an ASSERT
    // can't be used in a function that returns a value, so the loop and the std::min also have to
    // cope with an array that came out too short.
    auto encoded = [&](Atom bitmap, uint32_t quality) {
        const Atom bytes = newByteArray();
        for (int i = 0; i < 10; ++i) call(bytes, "writeByte", {number(100 + i)});
        const Atom options =
            keep(construct(definition("JPEGEncoderOptions", "vantor.display"), {number(quality)}));
        EXPECT_EQ(call(bitmap, "encode", {newRectangle(-3, 1, 100, 100), options, bytes}), bytes);
        ByteArray& array = static_cast<ByteArrayObject*>(atomObject(bytes))->byteArray();
        EXPECT_EQ(array.position(), array.length());
        const uint8_t* data = array.readableArray();
        for (uint32_t i = 0; i < 10 && i < array.length(); ++i) EXPECT_EQ(data[i], 100 + i);
        return std::vector<uint8_t>(data + std::min<uint32_t>(10, array.length()), data + array.length());
    };
    struct Case {
        uint32_t quality;
        double meanBound;
    };
    // The hard edge between the two colours costs the most: chroma is sampled at half size.
    const Case cases[] = {{100, 6.0}, {60, 12.0}, {0, 80.0}};
    // Starts below 0 so that the first case passes even with no error at all. After that each case
    // must be strictly worse than the one before, so the table has to run from the highest quality
    // down.
    double previousError = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        const std::vector<uint8_t> file = encoded(transparent, c.quality);
        EXPECT_EQ(file, encoded(opaque, c.quality));
        codecs::ImageSource source;
        source.data = file.data();
        source.length = file.size();
        codecs::ImageHeader header;
        ASSERT_EQ(codecs::readImageHeader(codecs::ImageKind::kJpeg, source, header),
                  codecs::DecodeStatus::kDone);
        ASSERT_EQ(header.width, kBitmapWidth);
        ASSERT_EQ(header.height, kBitmapHeight - 1);
        std::vector<uint32_t> words(size_t(header.width) * size_t(header.height));
        ASSERT_EQ(codecs::decodeImage(codecs::ImageKind::kJpeg, source, header,
                                      reinterpret_cast<uint8_t*>(words.data()), header.width * 4),
                  codecs::DecodeStatus::kDone);
        double error = 0;
        for (int32_t y = 0; y < header.height; ++y)
            for (int32_t x = 0; x < header.width; ++x) {
                const uint32_t expected = coreOf(opaque).getPixel32(x, y + 1);
                const uint32_t decoded = words[size_t(y) * size_t(header.width) + size_t(x)];
                // Stops before the top byte, as JPEG has no alpha to compare. The sum is then
                // divided by three channels for each of the 12 * 8 = 96 pixels.
                for (int shift = 0; shift < 24; shift += 8)
                    error += std::abs(int(expected >> shift & 0xFF) - int(decoded >> shift & 0xFF));
            }
        error /= double(words.size() * 3);
        EXPECT_LE(error, c.meanBound);
        EXPECT_GT(error, previousError);
        previousError = error;
    }
}

// An array that cannot take the file raises its own MemoryError 1000 out of the JPEG
// writer (kept while libjpeg runs, thrown once it returned), and the bitmap is left
// unlocked: the next encode works.
TEST_F(BitmapDataTest, AJpegThatDoesNotFitRaisesTheArraysError) {
    const Atom bitmap = newBitmapData(kBitmapWidth, kBitmapHeight);
    const Atom options = keep(construct(definition("JPEGEncoderOptions", "vantor.display")));
    // Compared with this value after each encode, so the test finds a lock left behind whatever
    // the count was at the start.
    const uint32_t locks = coreOf(bitmap).canvas()->lockCount;
    const Atom bytes = newByteArray();
    set(bytes, "position", number(4294967000.0));
    // The position is 296 bytes below 2^32, less than the file needs, so the failure comes from
    // the array while it takes the output and not from the checks on the arguments.
    const Raised error = raised([&] { call(bitmap, "encode", {newRectangle(0, 0, 4, 4), options, bytes}); });
    EXPECT_EQ(error.classId, Toplevel::kMemoryErrorClass) << error.message;
    EXPECT_EQ(error.errorId, 1000) << error.message;
    EXPECT_EQ(coreOf(bitmap).canvas()->lockCount, locks);
    // The same bitmap and options without the array must now succeed, which shows that the failed
    // call left nothing behind that blocks the next one.
    const Atom fresh = call(bitmap, "encode", {newRectangle(0, 0, 4, 4), options});
    EXPECT_GT(core->toInt32(get(fresh, "length")), 100);
    EXPECT_EQ(coreOf(bitmap).canvas()->lockCount, locks);
}

}  // namespace
}  // namespace Quenvar
