/*
 * Pins down how SharedDataBuffer charges, sizes and grows its block of bytes, and ends with a
 * short check of SizedBlock. The first three tests read the external memory counter of the
 * fixture's collector before creation, between the steps and after the last release, so a charge
 * that is not handed back in full shows up as a difference. The other buffer tests pass a null
 * collector and look at capacity, ownership and contents instead. Each buffer is ended by
 * release(), never by a delete.
 */
#include <gtest/gtest.h>

#include "base/containers/SharedDataBuffer.h"
#include "base/memory/SystemAlloc.h"
#include "tests/base/GCTestSupport.h"

namespace Zunder {
namespace {

TEST_F(GCTest, SharedDataBufferChargesItsCollectorUntilTheLastRelease) {
    const uint64_t before = gc->externalMemory(1);
    auto* bytes = static_cast<uint8_t*>(systemAlloc(5000, kSystemAllocZero));
    // The new buffer already holds one reference, so after the retain it takes two releases to end
    // it. Ownership of the block passes with `true`, which is why the test never frees `bytes`
    // itself.
    SharedDataBuffer* buffer = SharedDataBuffer::create(bytes, 5000, true, gc);
    EXPECT_EQ(gc->externalMemory(1), before + 5000);
    buffer->retain();
    buffer->release();
    EXPECT_EQ(gc->externalMemory(1), before + 5000) << "one reference is left";
    buffer->release();
    EXPECT_EQ(gc->externalMemory(1), before);
}

TEST_F(GCTest, UnchargedSharedDataBufferGivesNothingBack) {
    const uint64_t before = gc->externalMemory(1);
    auto* bytes = static_cast<uint8_t*>(systemAlloc(64, 0));
    // With an unknown length there is no byte count to charge, so the counter stays put although
    // the buffer owns 64 real bytes. The release must then subtract nothing, or the counter would
    // end below `before`.
    SharedDataBuffer* buffer = SharedDataBuffer::create(bytes, SharedDataBuffer::kUnknownLength, true, gc);
    EXPECT_EQ(gc->externalMemory(1), before);
    buffer->release();
    EXPECT_EQ(gc->externalMemory(1), before);
}

TEST_F(GCTest, SharedDataBufferGivesBackWhatItWasChargedWhateverItsLengthBecomes) {
    const uint64_t before = gc->externalMemory(1);
    auto* bytes = static_cast<uint8_t*>(systemAlloc(100, kSystemAllocZero));
    SharedDataBuffer* buffer = SharedDataBuffer::create(bytes, 100, true, gc);
    // Neither the shorter length nor the larger block may alter the charge: 100 bytes went on at
    // creation, so 100 must come off at the end, not 40 and not 400.
    buffer->length = 40;
    ASSERT_TRUE(buffer->reserve(400));
    EXPECT_EQ(gc->externalMemory(1), before + 100);
    buffer->release();
    EXPECT_EQ(gc->externalMemory(1), before);
}

TEST(SharedDataBuffer, CapacityIsAtLeastTheKnownLength) {
    struct Case {
        int32_t length;
        size_t asked;
        size_t capacity;
    };
    // Capacity is the larger of the known length and the size asked for: length 8 with 64 asked
    // gives 64, and so does length 64 with 8 asked. The two special lengths count as no length at
    // all, so the asked size alone decides.
    for (auto [length, asked, capacity] : {Case{8, 0, 8},
                                           {8, 64, 64},
                                           {64, 8, 64},
                                           {0, 0, 0},
                                           {SharedDataBuffer::kUnknownLength, 0, 0},
                                           {SharedDataBuffer::kUnknownLength, 16, 16},
                                           {SharedDataBuffer::kUnboundedLength, 16, 16}}) {
        SharedDataBuffer* buffer = SharedDataBuffer::create(nullptr, length, false, nullptr, asked);
        EXPECT_EQ(buffer->capacity(), capacity) << length << " " << asked;
        EXPECT_EQ(buffer->refCount(), 1);
        buffer->release();
    }
}

TEST(SharedDataBuffer, GrowingAnOwnedBufferKeepsTheWholeOldBlockAndZeroesTheRest) {
    auto* bytes = static_cast<uint8_t*>(systemAlloc(8, 0));
    for (uint8_t i = 0; i < 8; ++i) bytes[i] = uint8_t(i + 1);
    // Bytes past the length are kept too: a decoder may have written them already.
    SharedDataBuffer* buffer = SharedDataBuffer::create(bytes, 4, true, nullptr, 8);
    // The length is 4 but the block holds 8, so growing has to copy by capacity: the values 5 to 8
    // survive, and zeroes begin at offset 8.
    ASSERT_TRUE(buffer->reserve(32));
    EXPECT_EQ(buffer->capacity(), 32u);
    EXPECT_EQ(buffer->length, 4);
    EXPECT_TRUE(buffer->ownsData);
    for (uint8_t i = 0; i < 8; ++i) EXPECT_EQ(buffer->data[i], i + 1) << int(i);
    for (int i = 8; i < 32; ++i) EXPECT_EQ(buffer->data[i], 0) << i;
    const uint8_t* grown = buffer->data;
    EXPECT_TRUE(buffer->reserve(16)) << "a smaller reserve is already met";
    EXPECT_EQ(buffer->data, grown);
    EXPECT_EQ(buffer->capacity(), 32u);
    buffer->release();
}

TEST(SharedDataBuffer, BorrowedBytesNeverGrowButAnEmptyBufferTakesABlockOfItsOwn) {
    uint8_t borrowed[4] = {1, 2, 3, 4};
    SharedDataBuffer* buffer = SharedDataBuffer::create(borrowed, 4, false, nullptr);
    EXPECT_FALSE(buffer->reserve(64));
    EXPECT_EQ(buffer->data, borrowed);
    EXPECT_EQ(buffer->capacity(), 4u);
    EXPECT_FALSE(buffer->ownsData);
    buffer->release();
    EXPECT_EQ(borrowed[0], 1) << "the last release leaves borrowed bytes alone";

    // With no data there is nothing borrowed to protect, so this reserve may allocate, and
    // ownsData turns true because the new block belongs to the buffer.
    SharedDataBuffer* empty = SharedDataBuffer::create(nullptr, 0, false, nullptr);
    ASSERT_TRUE(empty->reserve(64));
    EXPECT_NE(empty->data, nullptr);
    EXPECT_TRUE(empty->ownsData);
    EXPECT_EQ(empty->capacity(), 64u);
    empty->release();
}

TEST(SizedBlock, IsZeroFilledAndKeepsItsTag) {
    SizedBlock block(0x54414721, 100);
    EXPECT_EQ(block.tag, 0x54414721u);
    EXPECT_EQ(block.size, 100u);
    for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(block.data[i], 0);
    EXPECT_EQ(block.extra, 0u);
}

}  // namespace
}  // namespace Zunder
