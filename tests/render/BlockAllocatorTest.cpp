#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "render/soft/raster/BlockAllocator.h"
#include "render/soft/raster/REdge.h"

namespace render::testing {
namespace {

// An active edge's crossing reads its first cache line alone, so each record must
// begin on a line, in every block and again after a rewind.
TEST(BlockAllocator, ActiveEdgeRecordsBeginOnCacheLinesInEveryBlock) {
    static_assert(sizeof(RActiveEdge) % 64 == 0);
    BlockAllocator allocator(sizeof(RActiveEdge), 5, 8);
    for (int pass = 0; pass < 2; ++pass) {
        uint8_t* previous = nullptr;
        for (int n = 0; n < 5 * 8; ++n) {
            auto* record = static_cast<uint8_t*>(allocator.allocate());
            ASSERT_NE(record, nullptr) << n;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 64, 0u) << "record " << n << " pass " << pass;
            // The whole record is the caller's.
            std::memset(record, 0xA5, sizeof(RActiveEdge));
            if (previous && n % 5 != 0) {
                EXPECT_EQ(record, previous + sizeof(RActiveEdge));
            }
            previous = record;
        }
        EXPECT_EQ(allocator.allocate(), nullptr);
        allocator.rewind();
    }
}

}  // namespace
}  // namespace render::testing
