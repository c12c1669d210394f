/*
 * Checks when a canvas maps and flushes its pixels around locks, and how bitmaps, clears and views
 * reach those pixels. Each test builds its own factory and one or more MemoryCanvas objects, then
 * reads back counters, rectangles, addresses or bytes. Successful locks are paired with unlocks,
 * and the count is expected to return to zero. In a bottom-up canvas the top row lies last in
 * memory, so its base address points there and its row stride is negative.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "render/bitmaps/SBitmapCore.h"
#include "tests/render/MemoryCanvas.h"

namespace render {
namespace {

using Zunder::SRECT;

TEST(Canvas, LockClampsItsRectangleToTheCanvas) {
    TestCanvasFactory factory;
    MemoryCanvas canvas(&factory, 8, 8, Canvas::kAlpha32);
    EXPECT_EQ(canvas.getBaseAddress(), nullptr);
    const SRECT outside{-5, 10, -5, 10};
    ASSERT_TRUE(canvas.lock(&outside, 0));
    EXPECT_EQ(canvas.lockRect.xmin, 0);
    EXPECT_EQ(canvas.lockRect.xmax, 8);
    EXPECT_EQ(canvas.lockRect.ymin, 0);
    EXPECT_EQ(canvas.lockRect.ymax, 8);
    EXPECT_EQ(canvas.getBaseAddress(), canvas.memory.data());
    canvas.unlock(0);
    EXPECT_EQ(canvas.getBaseAddress(), nullptr);
}

TEST(Canvas, OnlyTheOutermostLockMapsAndOnlyTheLastUnlockFlushes) {
    TestCanvasFactory factory;
    MemoryCanvas canvas(&factory, 8, 8, Canvas::kAlpha32);
    // The rectangles differ so that xmax staying 4 shows the nested lock neither replaces nor
    // widens the first one, while the mode does change to 1.
    const SRECT first{0, 4, 0, 4}, second{2, 8, 2, 8};
    ASSERT_TRUE(canvas.lock(&first, 0));
    ASSERT_TRUE(canvas.lock(&second, 1));
    EXPECT_EQ(canvas.lockRect.xmax, 4);
    EXPECT_EQ(canvas.lockMode, 1);
    EXPECT_EQ(canvas.maps, 1);
    canvas.unlock(0);
    EXPECT_EQ(canvas.flushes, 0);
    canvas.unlock(0);
    EXPECT_EQ(canvas.flushes, 1);
    EXPECT_EQ(canvas.lockCount, 0u);
}

TEST(Canvas, AnEmptyRectangleDoesNotLock) {
    TestCanvasFactory factory;
    MemoryCanvas canvas(&factory, 8, 8, Canvas::kAlpha32);
    // Eight rows high but zero columns wide, since xmin equals xmax.
    const SRECT sliver{4, 4, 0, 8};
    EXPECT_FALSE(canvas.lock(&sliver, 0));
    EXPECT_EQ(canvas.lockCount, 0u);
    EXPECT_EQ(canvas.maps, 0);
}

TEST(Canvas, AttachedBitmapsSeeTheCanvasFormatAndRowOrder) {
    TestCanvasFactory factory;
    MemoryCanvas fifteen(&factory, 4, 3, Canvas::kRGB555);
    SBitmapCore bitmap;
    bitmap.attachCanvas(&fifteen, 4, 3);
    EXPECT_EQ(bitmap.format.get(), SBitmapCore::kRGB555);
    EXPECT_EQ(bitmap.rowBytes.get(), 8);
    EXPECT_FALSE(bitmap.transparent);
    MemoryCanvas flipped(&factory, 4, 3, Canvas::kAlpha32, true);
    const uint32_t bottomLeft = 0x80402010;
    // Three rows of 16 bytes put the last memory row at offset 32, which a bottom-up canvas shows
    // as row 0.
    std::copy_n(reinterpret_cast<const uint8_t*>(&bottomLeft), 4, flipped.memory.data() + 2 * 16);
    SBitmapCore presenter;
    presenter.attachCanvas(&flipped, 4, 3);
    EXPECT_EQ(presenter.format.get(), SBitmapCore::kARGB32);
    EXPECT_EQ(presenter.rowBytes.get(), -16);
    EXPECT_TRUE(presenter.transparent);
    EXPECT_EQ(presenter.fetch(0, 0), RGBI::fromWord(bottomLeft));
}

TEST(Canvas, ClearRectZeroesOnlyItsRectangle) {
    TestCanvasFactory factory;
    for (bool bottomUp : {false, true}) {
        MemoryCanvas canvas(&factory, 4, 4, Canvas::kAlpha32, bottomUp);
        std::fill(canvas.memory.begin(), canvas.memory.end(), 0xFF);
        // The upper bounds are exclusive, so this covers pixels 1 and 2 of row 0 alone.
        const SRECT rect{1, 3, 0, 1};
        canvas.clearRect(&rect);
        const int clearedRow = bottomUp ? 3 : 0;
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(canvas.memory[row * 16 + x * 4], row == clearedRow && x >= 1 && x < 3 ? 0 : 0xFF)
                    << bottomUp << " " << row << "," << x;
        EXPECT_EQ(canvas.lockCount, 0u);
    }
}

TEST(Canvas, AViewPresentsARectangleOfItsParentAndKeepsItLocked) {
    TestCanvasFactory factory;
    MemoryCanvas parent(&factory, 8, 8, Canvas::kAlpha32);
    {
        const SRECT rect{2, 6, 3, 5};
        CanvasView view(&parent, &rect);
        EXPECT_EQ(view.width.get(), 4);
        EXPECT_EQ(view.height.get(), 2);
        // The view takes the parent's lock when it is built and gives it back when the block ends,
        // whatever locks are made on the view itself.
        EXPECT_EQ(parent.lockCount, 1u);
        ASSERT_TRUE(view.lock(nullptr, 0));
        // Three rows of 32 bytes plus two pixels of 4 bytes give offset 104.
        EXPECT_EQ(view.getBaseAddress(), parent.memory.data() + 3 * 32 + 2 * 4);
        EXPECT_EQ(view.getRowBytes(), 32);
        view.unlock(0);
    }
    EXPECT_EQ(parent.lockCount, 0u);
    MemoryCanvas flipped(&factory, 8, 8, Canvas::kRGB555, true);
    CanvasView whole(&flipped, nullptr);
    ASSERT_TRUE(whole.lock(nullptr, 0));
    // With 16-byte rows, the top row is memory row 7, at offset 112.
    EXPECT_EQ(whole.getBaseAddress(), flipped.memory.data() + 7 * 16);
    EXPECT_EQ(whole.getRowBytes(), -16);
    whole.unlock(0);
}

TEST(Canvas, ThreadsLockAndUnlockOneCanvasAtTheSameTime) {
    TestCanvasFactory factory;
    MemoryCanvas canvas(&factory, 8, 8, Canvas::kAlpha32);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&canvas] {
            for (int i = 0; i < 2000; ++i) {
                if (canvas.lock(nullptr, 0)) canvas.unlock(0);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(canvas.lockCount, 0u);
    // Locks that overlap share one map, so the total depends on timing and only its match with the
    // flushes can be checked.
    EXPECT_EQ(canvas.maps, canvas.flushes);
}

TEST(Canvas, SerialsCountUp) {
    TestCanvasFactory factory;
    MemoryCanvas first(&factory, 1, 1, Canvas::kAlpha32), second(&factory, 1, 1, Canvas::kAlpha32);
    // The declaration builds first before second, so no canvas of this test comes between their
    // serials.
    EXPECT_EQ(second.serial, first.serial + 1);
}

}  // namespace
}  // namespace render
