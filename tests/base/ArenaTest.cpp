/*
 * Checks that the arena rounds requests up, changes blocks and reuses them after a reset, and that
 * each image signature test looks at the length as well as the bytes. The large requests are
 * written from end to end, so a block smaller than the request would be overrun here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/containers/Arena.h"
#include "base/platform/ImageSignatures.h"

namespace Zunder {
namespace {

TEST(Arena, RoundsToEightAndMovesOnWhenTheBlockIsFull) {
    Arena arena(64);
    auto* first = static_cast<char*>(arena.alloc(13, false));
    auto* second = static_cast<char*>(arena.alloc(8, false));
    EXPECT_EQ(second, first + 16) << "13 bytes take 16";
    // 24 + 40 = 64 is not below the block size: the request goes to the next block.
    auto* third = static_cast<char*>(arena.alloc(40, true));
    EXPECT_TRUE(third < first || third >= first + 64);
    EXPECT_EQ(arena.used(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(third[i], 0);
    auto* large = static_cast<char*>(arena.alloc(1000, true));
    std::memset(large, 1, 1000);
}

TEST(Arena, ResetReusesTheBlocksAndReplacesOnesTooSmall) {
    Arena arena(256);
    void* first = arena.alloc(100, false);
    // 100 bytes take 104, and 104 + 200 = 304 exceeds 256, so the arena owns two blocks before the
    // reset.
    arena.alloc(200, false);
    arena.reset();
    EXPECT_EQ(arena.alloc(100, false), first);
    arena.reset();
    auto* big = static_cast<char*>(arena.alloc(5000, false));  // the kept 256-byte block cannot hold it
    std::memset(big, 1, 5000);
    for (int i = 0; i < 100; ++i) arena.alloc(200, false);  // many more blocks than at first
}

TEST(ImageSignatures, NeedTheWholeSignature) {
    const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a'};
    const uint8_t jxr[] = {0x49, 0x49, 0xBC, 0x01};
    EXPECT_TRUE(isPNG(png, 8));
    // The array still holds all eight bytes; only the length passed in is short, so the length
    // alone has to decide.
    EXPECT_FALSE(isPNG(png, 7));
    EXPECT_TRUE(isGIF(gif, 6));
    EXPECT_FALSE(isGIF(gif, 5)) << "\"GIF89\" is five bytes";
    EXPECT_FALSE(isGIF(reinterpret_cast<const uint8_t*>("GIF88a"), 6));
    EXPECT_TRUE(isJPEGXR(jxr, 4));
    EXPECT_TRUE(isZQT(reinterpret_cast<const uint8_t*>("ZQT\x01"), 4));
    EXPECT_FALSE(isZQT(reinterpret_cast<const uint8_t*>("ZQ"), 2));
}

}  // namespace
}  // namespace Zunder
