// A rounded rectangle in a sprite with a scaling grid on its straight middle, scaled,
// is drawn as the rounded rectangle of the scaled size would be: its corners keep their
// radius. The reference picture is that rectangle drawn plainly at its final size, and
// the same sprite scaled without a grid shows what the reference tells apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/display/Picture.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/Scale9GridMovie.h"
#include "tools/swf/SolidShape.h"

namespace rendertest {
namespace {

constexpr int32_t kRadius = 200;  // twips: 10 pixels
constexpr int32_t kSide = 600;    // the unscaled rectangle is 30 pixels square
constexpr uint16_t kRounded = 1;
const sw::Rgba kFill{30, 90, 200, 255};

// A rectangle `width` by `height` twips from the origin whose corners are quarter
// curves of `kRadius`.
sw::Shape roundedRectangle(uint16_t id, int32_t width, int32_t height) {
    sw::Shape shape = sw::solidShape(id, kFill);
    shape.path.moveTo(kRadius, 0)
        .lineTo(width - kRadius, 0)
        .curveTo(width, 0, width, kRadius)
        .lineTo(width, height - kRadius)
        .curveTo(width, height, width - kRadius, height)
        .lineTo(kRadius, height)
        .curveTo(0, height, 0, height - kRadius)
        .lineTo(0, kRadius)
        .curveTo(0, 0, kRadius, 0);
    return shape;
}

// The sprite holding the 30-pixel rounded square placed at (200, 300) twips with the 16.16
// scales given, its grid on the square's straight middle when `grid` is set; or, with
// `plainWidth` and `plainHeight`, the rounded rectangle of that size placed there as it is.
sw::MovieDescription roundedMovie(int32_t scaleX, int32_t scaleY, bool grid,
                                  std::optional<std::pair<int32_t, int32_t>> plain = std::nullopt) {
    sw::MovieDescription movie;
    movie.version = 13;
    movie.frameSize = sw::Rect{0, 4000, 0, 3000};
    std::vector<sw::Tag> tags = {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}};
    if (plain) {
        tags.push_back(roundedRectangle(kRounded, plain->first, plain->second));
        tags.push_back(placement(kRounded, 1, 200, 300));
    } else {
        tags.push_back(roundedRectangle(kRounded, kSide, kSide));
        sw::Frame inside{std::nullopt, {placement(kRounded, 1, 0, 0)}};
        tags.push_back(sw::Sprite{kGridSprite, {inside}});
        if (grid)
            tags.push_back(
                sw::ScalingGrid{kGridSprite, sw::Rect{kRadius, kSide - kRadius, kRadius, kSide - kRadius}});
        sw::PlaceObject place = placement(kGridSprite, 1, 200, 300);
        place.matrix->a = scaleX;
        place.matrix->d = scaleY;
        tags.push_back(place);
    }
    movie.frames.push_back(sw::Frame{std::nullopt, tags});
    return movie;
}

Picture rendered(const sw::MovieDescription& description) {
    RenderedMovie movie(description);
    movie.displayList().render();
    return movie.frame();
}

// The largest difference of one colour channel over the two pictures.
int largestChannelDifference(const Picture& a, const Picture& b) {
    if (a.pixels.size() != b.pixels.size()) return 256;
    int largest = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            largest = std::max(
                largest, std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF)));
    return largest;
}

TEST(Scale9Rounded, AScaledRoundedRectangleKeepsItsCornerRadius) {
    struct Case {
        const char* name;
        int32_t scaleX, scaleY;  // 16.16
    } cases[] = {
        {"wide", 3 << 16, 1 << 16},
        {"tall", 1 << 16, 4 << 16},
        {"both", 3 << 16, 2 << 16},
        {"by halves", 0x28000, 0x18000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t width = int32_t(int64_t(kSide) * c.scaleX >> 16);
        const int32_t height = int32_t(int64_t(kSide) * c.scaleY >> 16);
        const Picture reference = rendered(roundedMovie(0, 0, false, std::pair{width, height}));
        const Picture sliced = rendered(roundedMovie(c.scaleX, c.scaleY, true));
        const Picture stretched = rendered(roundedMovie(c.scaleX, c.scaleY, false));
        writePng(sliced, std::string(RENDERED_FRAMES_DIR) + "/scale9-rounded-" + c.name + ".png");
        EXPECT_LE(largestChannelDifference(sliced, reference), 8);
        // Without the grid the corners stretch with the rest, away from the reference.
        EXPECT_GT(largestChannelDifference(stretched, reference), 64);
        // Inside the corner, past the curve, the background shows; the straight edges
        // beside it are filled right up to the rectangle's sides.
        constexpr int left = 10, top = 15;  // the rectangle's corner in pixels
        EXPECT_EQ(sliced.at(left + 1, top + 1) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(sliced.at(left + width / 20 - 2, top + height / 20 - 2) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(sliced.at(left + width / 40, top + 1) & 0xFFFFFF, 0x1E5AC8u);
        EXPECT_EQ(sliced.at(left + 1, top + height / 40) & 0xFFFFFF, 0x1E5AC8u);
    }
}

}  // namespace
}  // namespace rendertest
