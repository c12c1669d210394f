// A Bitmap whose pixels alone change redraws only the pixels that changed: a one-pixel
// write dirties that pixel's area of the stage (and, smoothed, the pixels beside it,
// which the filter reads), while a write over the whole bitmap, a move with the write
// or a dispose redraws all the Bitmap covered. Each partial frame is the one a whole
// redraw gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/display/DisplayObject.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "tests/api/FilterStageWorld.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tools/swf/MovieWriter.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;

constexpr int32_t kShownWidth = 16, kShownHeight = 12;

std::vector<uint8_t> pixelSceneMovie() {
    sw::MovieDescription movie;
    movie.version = 16;
    movie.frameSize = sw::Rect{0, FilterStageWorld::kStageWidth * 20, 0, FilterStageWorld::kStageHeight * 20};
    movie.frames.push_back(sw::Frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}}});
    return sw::writeMovie(movie);
}

bool coversArea(const Zunder::SRECT& outer, const Zunder::SRECT& inner) {
    return outer.xmin <= inner.xmin && inner.xmax <= outer.xmax && outer.ymin <= inner.ymin &&
           inner.ymax <= outer.ymax;
}

class BitmapPixelsRedrawTest : public FilterStageWorld {
protected:
    std::vector<uint8_t> movieFile() override { return pixelSceneMovie(); }
    // A 16 x 12 grey bitmap at (10, 8) pixels, drawn at twice its size.
    void show(bool smoothing) {
        const Atom scene =
            keep(placedScriptObject(*this, *player, movieRootOf(player->displayList), "Sprite"));
        pixels =
            keep(construct(definition("BitmapData", "vantor.display"),
                           {number(kShownWidth), number(kShownHeight), kFalseAtom, number(0xFF808080u)}));
        bitmap = keep(construct(definition("Bitmap", "vantor.display"),
                                {pixels, text("never"), smoothing ? kTrueAtom : kFalseAtom}));
        set(bitmap, "x", number(10));
        set(bitmap, "y", number(8));
        set(bitmap, "scaleX", number(2));
        set(bitmap, "scaleY", number(2));
        call(scene, "addChild", {bitmap});
        nextFrame();
    }
    coreplayer::SObject* node() { return static_cast<DisplayObject*>(atomObject(bitmap))->sobject(); }
    // The stage area of the bitmap's pixels [x0, x1) x [y0, y1), AA units.
    Zunder::SRECT stageArea(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        const int32_t aa = player->displayList.getAntialiasScale();
        return Zunder::SRECT{(10 + 2 * x0) * aa, (10 + 2 * x1) * aa, (8 + 2 * y0) * aa, (8 + 2 * y1) * aa};
    }
    void setPixel(int32_t x, int32_t y, uint32_t colour) {
        call(pixels, "setPixel32", {number(x), number(y), number(colour)});
    }

    Atom pixels = 0;
    Atom bitmap = 0;
};

TEST_F(BitmapPixelsRedrawTest, OnlyThePixelsThatChangedAreRedrawnWhileTheBitmapStaysWhereItWas) {
    enum class Change { OnePixel, TwoPixels, CornerPixel, WholeBitmap, PixelAndMove, Dispose };
    struct Case {
        const char* name;
        bool smoothing;
        Change change;
        // The pixels of the bitmap the redrawn area must cover; all of them when
        // `whole`, else at most these with the dirty growth of two device pixels.
        int32_t x0, x1, y0, y1;
        bool whole;
    } cases[] = {
        {"one pixel", false, Change::OnePixel, 5, 6, 3, 4, false},
        {"one pixel, smoothed", true, Change::OnePixel, 4, 7, 2, 5, false},
        {"two pixels apart", false, Change::TwoPixels, 2, 5, 2, 4, false},
        {"a pixel on the corner", false, Change::CornerPixel, 15, 16, 11, 12, false},
        {"the whole bitmap", false, Change::WholeBitmap, 0, kShownWidth, 0, kShownHeight, true},
        {"a pixel and a move", false, Change::PixelAndMove, 0, kShownWidth, 0, kShownHeight, true},
        {"dispose", false, Change::Dispose, 0, kShownWidth, 0, kShownHeight, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        show(c.smoothing);
        switch (c.change) {
            case Change::OnePixel:
                setPixel(5, 3, 0xFFFF0000u);
                break;
            case Change::TwoPixels:
                setPixel(2, 2, 0xFF0000FFu);
                setPixel(4, 3, 0xFF00FF00u);
                break;
            case Change::CornerPixel:
                setPixel(15, 11, 0xFF00FF00u);
                break;
            case Change::WholeBitmap:
                call(pixels, "fillRect",
                     {keep(construct(definition("Rectangle", "vantor.geom"),
                                     {number(0), number(0), number(kShownWidth), number(kShownHeight)})),
                      number(0xFF102030u)});
                break;
            case Change::PixelAndMove:
                setPixel(5, 3, 0xFFFF0000u);
                set(bitmap, "x", number(12));
                break;
            case Change::Dispose:
                call(pixels, "dispose");
                break;
        }
        player->displayList.calc();
        const Zunder::SRECT dirty = player->displayList.stageSurface->dirtyUnion;
        const Zunder::SRECT changed = stageArea(c.x0, c.x1, c.y0, c.y1);
        EXPECT_TRUE(coversArea(dirty, changed)) << "the changed pixels are redrawn";
        if (!c.whole) {
            const int32_t margin = 2 * player->displayList.getAntialiasScale() + 1;
            const Zunder::SRECT grown{changed.xmin - margin, changed.xmax + margin, changed.ymin - margin,
                                      changed.ymax + margin};
            EXPECT_TRUE(coversArea(grown, dirty)) << "and nothing far from them";
        }
        const std::vector<uint32_t> partial = nextFrame();
        EXPECT_EQ(wholeFrame(), partial) << "nothing was left to redraw";
    }
}

}  // namespace
}  // namespace Quenvar
