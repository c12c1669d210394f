/*
 * Checks bitmap contexts made over memory that the caller owns. The getters have to give back the
 * layout passed in, arguments that make no usable layout have to give no context, and a context
 * has to keep its colour space alive. Each test releases its own reference to the colour space
 * apart from the context, and the last one follows both lifetimes through counts of live objects.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/coregraphics/CGBitmapContext.h"
#include "host/coregraphics/CGColorSpace.h"

using namespace host;

TEST(CGBitmapContext, RecordsTheLayoutOfThePixelsItIsMadeOver) {
    struct Case {
        size_t width, height, bitsPerComponent, bytesPerRow;
        CGBitmapInfo bitmapInfo;
        // The one expected value that is not passed in: the context derives 32 from 8-bit
        // components and 16 from 5-bit ones.
        size_t bitsPerPixel;
    };
    // The last row has padding: 3 pixels of 4 bytes need 12 bytes, and the 16 given must come back
    // unchanged.
    for (auto [width, height, bitsPerComponent, bytesPerRow, bitmapInfo, bitsPerPixel] :
         {Case{480, 320, 8, 1920, kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst, 32},
          {480, 320, 5, 960, kCGBitmapByteOrder16Little | kCGImageAlphaNoneSkipFirst, 16},
          {3, 1, 8, 16, kCGImageAlphaPremultipliedLast, 32}}) {
        std::vector<uint8_t> pixels(bytesPerRow * height);
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef context = CGBitmapContextCreate(pixels.data(), width, height, bitsPerComponent,
                                                     bytesPerRow, space, bitmapInfo);
        ASSERT_TRUE(context) << width << " " << bitsPerComponent;
        EXPECT_EQ(CGBitmapContextGetData(context), pixels.data());
        EXPECT_EQ(CGBitmapContextGetWidth(context), width);
        EXPECT_EQ(CGBitmapContextGetHeight(context), height);
        EXPECT_EQ(CGBitmapContextGetBitsPerComponent(context), bitsPerComponent);
        EXPECT_EQ(CGBitmapContextGetBitsPerPixel(context), bitsPerPixel);
        EXPECT_EQ(CGBitmapContextGetBytesPerRow(context), bytesPerRow);
        EXPECT_EQ(CGBitmapContextGetBitmapInfo(context), bitmapInfo);
        EXPECT_EQ(CGBitmapContextGetColorSpace(context), space);
        CGContextRelease(context);
        CGColorSpaceRelease(space);
    }
}

TEST(CGBitmapContext, UnsupportedLayoutsGiveNoContext) {
    struct Case {
        const char* why;
        // False passes null in place of that argument.
        bool pixels, space;
        size_t width, height, bitsPerComponent, bytesPerRow;
        CGBitmapInfo bitmapInfo;
    };
    constexpr CGBitmapInfo skipFirst = kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst;
    std::vector<uint8_t> pixels(4096);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // Each row spoils one thing in a 4 by 4 layout of 4-byte pixels, whose rows need 16 bytes; 15
    // is one too few. The row with 16-bit components gets 32 bytes per row, enough for its wider
    // pixels, so the refusal is about the depth and not the length.
    for (auto [why, withPixels, withSpace, width, height, bitsPerComponent, bytesPerRow, bitmapInfo] :
         {Case{"no pixels", false, true, 4, 4, 8, 16, skipFirst},
          {"no colour space", true, false, 4, 4, 8, 16, skipFirst},
          {"rows too short", true, true, 4, 4, 8, 15, skipFirst},
          {"no alpha component", true, true, 4, 4, 8, 16, kCGImageAlphaNone},
          {"16 bits per component", true, true, 4, 4, 16, 32, skipFirst},
          {"zero width", true, true, 0, 4, 8, 16, skipFirst},
          {"zero height", true, true, 4, 0, 8, 16, skipFirst}}) {
        EXPECT_FALSE(CGBitmapContextCreate(withPixels ? pixels.data() : nullptr, width, height,
                                           bitsPerComponent, bytesPerRow, withSpace ? space : nullptr,
                                           bitmapInfo))
            << why;
    }
    CGColorSpaceRelease(space);
}

TEST(CGBitmapContext, AContextHoldsItsColourSpaceUntilReleased) {
    // Later counts are compared with these and not with zero, so objects alive elsewhere in the
    // process do not matter.
    int64_t contextsBefore = liveBitmapContextCount(), spacesBefore = liveColorSpaceCount();
    std::vector<uint8_t> pixels(16);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(pixels.data(), 2, 2, 8, 8, space,
                                                 kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst);
    ASSERT_TRUE(context);
    EXPECT_EQ(liveBitmapContextCount(), contextsBefore + 1);
    // Gives up the creator's reference while the context lives. The count stays one up, which
    // shows that the context holds a reference of its own; it drops only with the context.
    CGColorSpaceRelease(space);
    EXPECT_EQ(liveColorSpaceCount(), spacesBefore + 1);
    CGContextRelease(context);
    EXPECT_EQ(liveBitmapContextCount(), contextsBefore);
    EXPECT_EQ(liveColorSpaceCount(), spacesBefore);
    // Null has to be accepted by both release calls.
    CGContextRelease(nullptr);
    CGColorSpaceRelease(nullptr);
}
