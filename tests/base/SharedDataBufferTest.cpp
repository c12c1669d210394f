#include <gtest/gtest.h>

#include "base/containers/SharedDataBuffer.h"
#include "base/memory/SystemAlloc.h"
#include "tests/base/GCTestSupport.h"

namespace Zunder {
namespace {

TEST_F(GCTest, SharedDataBufferChargesItsCollectorUntilTheLastRelease) {
    const uint64_t before = gc->externalMemory(1);
    auto* bytes = static_cast<uint8_t*>(systemAlloc(5000, kSystemAllocZero));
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
    SharedDataBuffer* buffer = SharedDataBuffer::create(bytes, SharedDataBuffer::kUnchargedLength, true, gc);
    EXPECT_EQ(gc->externalMemory(1), before);
    buffer->release();
    EXPECT_EQ(gc->externalMemory(1), before);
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
