// A stored picture with each of the eight orientations comes out upright: its pixels as
// the orientation's meaning says a viewer sees them (the turns and mirrors of the
// picture-file orientations), with width and height swapped for the turned ones.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/coregraphics/CGImage.h"
#include "host/uikit/UIGraphics.h"
#include "host/uikit/UIImage.h"
#include "ios/devices/ImageOrientation.h"

namespace {

using host::UIImage;
using Grid = std::vector<std::vector<uint32_t>>;

// Pixel n of the stored picture is opaque with n in its low byte: 1 2 3 over 4 5 6.
std::shared_ptr<UIImage> storedPicture(int64_t orientation) {
    std::vector<uint32_t> pixels;
    // Labels start at 1 because labels() uses 0 for a pixel that is not opaque.
    for (uint32_t n = 1; n <= 6; ++n) pixels.push_back(0xFF000000u | n);
    return UIImage::imageWithCGImage(host::CGImageCreateWithPixels(3, 2, pixels), 1, orientation);
}

// Reads a picture back as rows of labels, top row first. A pixel the drawing missed or left partly
// transparent becomes 0, which no expected grid contains, so gaps and blended edges fail the
// comparison.
Grid labels(const UIImage& image) {
    const host::CGImageRef& pixels = image.CGImage();
    Grid grid(pixels->height, std::vector<uint32_t>(pixels->width));
    for (size_t row = 0; row < pixels->height; ++row)
        for (size_t column = 0; column < pixels->width; ++column) {
            const uint32_t word = pixels->pixelAt(column, row);
            grid[row][column] = word >> 24 == 0xFF ? word & 0xFF : 0;
        }
    return grid;
}

TEST(ImageOrientationTest, EachOrientationComesOutUpright) {
    struct Case {
        const char* what;
        int64_t orientation;
        Grid upright;
    };
    // Six different labels in a picture that isn't square give each of the eight orientations its
    // own grid, so no two can be confused. For the clockwise turn, the left column 1 over 4
    // becomes the top row 4, 1, and 3 by 2 becomes 2 by 3.
    const Case cases[] = {
        {"up", UIImage::kUIImageOrientationUp, {{1, 2, 3}, {4, 5, 6}}},
        {"down: a half turn", UIImage::kUIImageOrientationDown, {{6, 5, 4}, {3, 2, 1}}},
        {"left: a quarter turn anticlockwise", UIImage::kUIImageOrientationLeft, {{3, 6}, {2, 5}, {1, 4}}},
        {"right: a quarter turn clockwise", UIImage::kUIImageOrientationRight, {{4, 1}, {5, 2}, {6, 3}}},
        {"up mirrored: left and right swapped",
         UIImage::kUIImageOrientationUpMirrored,
         {{3, 2, 1}, {6, 5, 4}}},
        {"down mirrored: top and bottom swapped",
         UIImage::kUIImageOrientationDownMirrored,
         {{4, 5, 6}, {1, 2, 3}}},
        {"left mirrored: across the main diagonal",
         UIImage::kUIImageOrientationLeftMirrored,
         {{1, 4}, {2, 5}, {3, 6}}},
        {"right mirrored: across the other diagonal",
         UIImage::kUIImageOrientationRightMirrored,
         {{6, 3}, {5, 2}, {4, 1}}},
        {"outside the eight: unchanged", 8, {{1, 2, 3}, {4, 5, 6}}},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<UIImage> upright = ios::orientImage(*storedPicture(c.orientation));
        ASSERT_TRUE(upright) << c.what;
        // The turn is now in the pixels, so the orientation must be back to up; if it were kept, a
        // viewer would turn the picture a second time.
        EXPECT_EQ(upright->imageOrientation(), UIImage::kUIImageOrientationUp) << c.what;
        EXPECT_EQ(labels(*upright), c.upright) << c.what;
    }
    // Checked after all the cases, so a context begun and not ended in any of them would still be
    // current here.
    EXPECT_EQ(host::UIGraphicsGetCurrentContext(), nullptr) << "every context was ended";
}

TEST(ImageOrientationTest, ATurnedPhotoSwapsItsSizeAndAnImageWithoutPixelsGivesNone) {
    const std::vector<uint32_t> pixels(30 * 40, 0xFF808080u);
    const auto photo = UIImage::imageWithCGImage(host::CGImageCreateWithPixels(30, 40, pixels), 1,
                                                 UIImage::kUIImageOrientationRight);
    // size() already counts the orientation: 30 by 40 stored pixels report a width of 40. Swapping
    // this size once more would bring back the stored shape.
    EXPECT_EQ(photo->size().width, 40);
    const std::shared_ptr<UIImage> upright = ios::orientImage(*photo);
    ASSERT_TRUE(upright);
    EXPECT_EQ(host::CGImageGetWidth(upright->CGImage()), 40u);
    EXPECT_EQ(host::CGImageGetHeight(upright->CGImage()), 30u);
    // Every one of the 40 by 30 pixels must be opaque grey, so a strip left unpainted by a wrong
    // offset or scale would show up as 0.
    EXPECT_EQ(labels(*upright), Grid(30, std::vector<uint32_t>(40, 0x80)));
    // An image without pixels gives null and not an empty picture, so callers have to check the
    // result.
    EXPECT_EQ(ios::orientImage(UIImage("launch", "/nowhere", 0)), nullptr);
}

}  // namespace
