// What the drawing natives draw: a clip drawn into through its natives, rendered, against
// the SVG picture of the same shapes rendered by rsvg-convert, within the rasterizer's
// sampling bound. The frames are written as PNG files into the build tree.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "avm1/natives/ClipMethodIndexes.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/SamplingBound.h"
#include "tools/swf/MovieWriter.h"

namespace avm1 {

namespace {

namespace sw = swfwriter;
using DrawIndex = DrawingMethod;

// A white stage of 200 x 150 pixels with an empty clip "canvas" at the origin.
sw::MovieDescription canvasMovie() {
    sw::MovieDescription description;
    description.version = 8;
    // The edges are in twips, 20 to a pixel: 4000 / 20 = 200 wide and 3000 / 20 = 150 high.
    description.frameSize = sw::Rect{0, 4000, 0, 3000};
    sw::Sprite canvas;
    canvas.id = 2;
    canvas.frames.push_back(sw::Frame{});
    sw::PlaceObject place;
    // The number must equal the sprite's id, and the sprite stands before its placement in the
    // frame's list, so that it is defined when it is placed.
    place.characterId = 2;
    place.depth = 1;
    place.matrix = sw::Matrix{};
    place.name = "canvas";
    description.frames.push_back(
        sw::Frame{std::nullopt, {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, canvas, place}});
    return description;
}

// The movie with the legacy runtime in its player's collector, and the clip to draw in.
struct DrawnCanvas {
    rendertest::RenderedMovie movie{canvasMovie(), rendertest::kAntialiasShift};
    // The player is given this member's address, so it has to live as long as code may run; the
    // destructor takes it away from the player first.
    CodeVersion code{8, false};
    coreplayer::SObject* clip = nullptr;

    DrawnCanvas() {
        movie.player.attachCollector(movie.player.heap());
        movie.player.rootSwfVersion = 8;
        movie.player.enterCode(&code, true);
        // Depth 1 is the one canvasMovie places the clip at. Tests check the pointer before they
        // draw.
        clip = movie.player.displayList.getRoot()->firstChild->childAtDepth(1);
    }
    ~DrawnCanvas() { movie.player.enterCode(nullptr, false); }

    void draw(uint64_t index, std::initializer_list<double> numbers) {
        // There is room for eight numbers, and callers must stay within that; the longest call in
        // these tests passes four.
        ScriptAtom args[8];
        uint32_t count = 0;
        for (double value : numbers) args[count++].setNumber(movie.player.collector(), value);
        NativeCallInfo call{};
        call.player = &movie.player;
        call.movie = &movie.movie;
        call.argc = count;
        call.args = args;
        call.result = ScriptAtom::undefined();
        movie.player.scriptObjectOf(clip, true);
        call.thisValue = movie.player.movieClipValueOf(clip);
        // One handler serves all drawing natives, and this index tells it which of them to run.
        call.nativeData = index;
        drawingNativeHandler(call);
    }
    rendertest::Picture render() {
        movie.displayList().render();
        return movie.frame();
    }
};

void expectLikeSvg(DrawnCanvas& canvas, const std::string& shapes, const std::string& name) {
    const rendertest::Picture ours = canvas.render();
    // The frame is written before anything is compared, so it can be looked at when the reference
    // is missing or differs.
    rendertest::writePng(ours, std::string(RENDERED_FRAMES_DIR) + "/" + name + ".png");
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='150'>"
        "<rect width='200' height='150' fill='white'/>" +
        shapes + "</svg>";
    const rendertest::Picture reference = rendertest::renderSvg(svg, name);
    ASSERT_FALSE(reference.pixels.empty()) << name;
    rendertest::expectWithinSamplingBound(ours, reference, name);
}

}  // namespace

TEST(DrawingNativesRender, AFilledCurvedShapeWithItsOutline) {
    DrawnCanvas canvas;
    ASSERT_NE(canvas.clip, nullptr);
    // Width is in pixels and alpha in percent, which is why the SVG below has a stroke width of 4
    // and no opacity.
    canvas.draw(DrawIndex::kLineStyle, {4, 0x0000FF, 100});
    canvas.draw(DrawIndex::kBeginFill, {0xFF0000, 100});
    canvas.draw(DrawIndex::kMoveTo, {20, 20});
    canvas.draw(DrawIndex::kLineTo, {120, 20});
    // The control point comes first and the anchor second, the same order as Q in an SVG path.
    canvas.draw(DrawIndex::kCurveTo, {170, 70, 120, 120});
    canvas.draw(DrawIndex::kLineTo, {20, 120});
    canvas.draw(DrawIndex::kLineTo, {20, 20});
    canvas.draw(DrawIndex::kEndFill, {});
    expectLikeSvg(canvas,
                  "<path d='M 20 20 L 120 20 Q 170 70 120 120 L 20 120 Z' fill='#FF0000' stroke='#0000FF' "
                  "stroke-width='4' stroke-linejoin='round' stroke-linecap='round'/>",
                  "legacy-drawn-curve");
}

TEST(DrawingNativesRender, FillsAlphaAndClearing) {
    DrawnCanvas canvas;
    ASSERT_NE(canvas.clip, nullptr);
    canvas.draw(DrawIndex::kBeginFill, {0x00AA00, 100});
    canvas.draw(DrawIndex::kMoveTo, {10, 10});
    canvas.draw(DrawIndex::kLineTo, {90, 10});
    canvas.draw(DrawIndex::kLineTo, {90, 90});
    canvas.draw(DrawIndex::kLineTo, {10, 90});
    // The square has only three drawn sides; ending the fill closes it from 10,90 back to 10,10,
    // and the picture must equal a full 80 by 80 rectangle.
    canvas.draw(DrawIndex::kEndFill, {});
    // Half alpha matters where the triangle covers the square's right part, since the green must
    // show through there as it does in the SVG.
    canvas.draw(DrawIndex::kBeginFill, {0x000080, 50});
    canvas.draw(DrawIndex::kMoveTo, {60, 40});
    canvas.draw(DrawIndex::kLineTo, {180, 40});
    canvas.draw(DrawIndex::kLineTo, {120, 140});
    canvas.draw(DrawIndex::kEndFill, {});
    expectLikeSvg(canvas,
                  "<rect x='10' y='10' width='80' height='80' fill='#00AA00'/>"
                  "<path d='M 60 40 L 180 40 L 120 140 Z' fill='#000080' fill-opacity='0.5'/>",
                  "legacy-drawn-fills");
    // The same canvas is cleared after it has been rendered once, so nothing of the earlier
    // picture may remain. With no shapes, the reference is just the white rectangle.
    canvas.draw(DrawIndex::kClear, {});
    expectLikeSvg(canvas, "", "legacy-drawn-cleared");
}

}  // namespace avm1
