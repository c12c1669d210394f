/*
 * Checks that ArgumentSpace hands out zeroed words, taken from the caller's buffer up to
 * kStackSpaceBytes and from the collector's scratch memory for anything larger, and that the
 * scratch top is back where it was once the space ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "base/memory/GC.h"
#include "tests/vm/StringTestSupport.h"
#include "vm/exec/ArgumentSpace.h"

namespace Quenvar {
namespace {

// The core fixture shares the process heap with the other tests of this executable.
class ArgumentSpaceTest : public CoreTest {};

TEST_F(ArgumentSpaceTest, ASpaceThatFitsTheStackBufferUsesItAndALargerOneTakesScratchUntilItEnds) {
    struct Case {
        uint64_t bytes;
        bool inStackBuffer;
    };
    for (auto [bytes, inStackBuffer] : {Case{8, true},
                                        {ArgumentSpace::kStackSpaceBytes, true},
                                        {ArgumentSpace::kStackSpaceBytes + 8, false},
                                        {100000, false}}) {
        uint64_t stackBuffer[ArgumentSpace::kStackSpaceBytes / 8];
        // Both places the words can come from are filled with 0xFF beforehand, so a zero read
        // below must have been written by ArgumentSpace.
        std::memset(stackBuffer, 0xFF, sizeof stackBuffer);
        char* const scratchTop = gc->scratchTop();
        {
            // Scratch memory that an earlier call left dirty.
            Zunder::GC::ScratchMarker earlier;
            std::memset(gc->pushScratch(size_t(bytes), earlier), 0xFF, size_t(bytes));
        }
        {
            // The marker's block has ended by now, so a large space is given the same dirtied
            // scratch bytes again.
            ArgumentSpace space(gc, bytes, stackBuffer);
            EXPECT_EQ(space.words() == stackBuffer, inStackBuffer) << bytes;
            EXPECT_EQ(gc->scratchTop() == scratchTop, inStackBuffer) << bytes;
            for (uint64_t i = 0; i < bytes / 8; ++i)
                ASSERT_EQ(space.words()[i], 0u) << bytes << " at word " << i;
        }
        EXPECT_EQ(gc->scratchTop(), scratchTop) << bytes;
    }
}

}  // namespace
}  // namespace Quenvar
