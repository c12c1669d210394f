// The layout library's bounded byte helpers and its first-error cell.

#include "text/layout/BoundedBytes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "text/layout/TextEngineError.h"

namespace coreplayer {
namespace {

TEST(BoundedBytes, CopyRefusesNullPointersAndShortDestinations) {
    char dst[4] = {'w', 'x', 'y', 'z'};
    // The stated capacity decides, not the array: four bytes are refused at capacity 3 although
    // dst holds four.
    EXPECT_EQ(boundedCopy(dst, 3, "abcd", 4), kBoundedCopyTooSmall);
    EXPECT_EQ(std::memcmp(dst, "wxyz", 4), 0) << "the destination is untouched";
    EXPECT_EQ(boundedCopy(nullptr, 8, "ab", 2), kBoundedCopyNullPointer);
    EXPECT_EQ(boundedCopy(dst, 8, nullptr, 2), kBoundedCopyNullPointer);
    // A count equal to the capacity fits, since no room is kept for a terminator.
    EXPECT_EQ(boundedCopy(dst, 4, "abcd", 4), 0u);
    EXPECT_EQ(std::memcmp(dst, "abcd", 4), 0);
}

TEST(BoundedBytes, LengthAndCompareStopAtTheirBounds) {
    EXPECT_EQ(boundedLength("abc", 10), 3u);
    EXPECT_EQ(boundedLength("abcdef", 4), 4u);
    EXPECT_EQ(boundedLength(nullptr, 4), 0u);
    EXPECT_EQ(boundedLength("abc", 0), 0u);
    // Equal strings still give -1 here, so -1 alone does not prove that the first one sorts lower.
    EXPECT_EQ(boundedCompare("abc", 2, "abc", 3), -1) << "capacity below the count";
    EXPECT_EQ(boundedCompare("abc", 4, "abd", 3), -1);
    EXPECT_EQ(boundedCompare("abd", 4, "abc", 3), 1);
    EXPECT_EQ(boundedCompare("ab\0x", 4, "ab\0y", 4), 0) << "the comparison stops at a zero byte";
    // 0xE9 is 233 against 101 for 'e'; read as signed char it would be -23 and the order would
    // flip.
    EXPECT_EQ(boundedCompare("\xE9", 1, "e", 1), 1) << "bytes compare unsigned";
}

TEST(BoundedBytes, TheFirstErrorWins) {
    TextEngineError cell = 0x10E3C07;
    // A nonzero cell keeps its code, and the call returns the cell even when it drops the new one.
    EXPECT_EQ(setFirstError(&cell, 0x1153C01), &cell);
    EXPECT_EQ(cell, 0x10E3C07u);
    // Zero marks an empty cell, so the next error is stored.
    cell = 0;
    setFirstError(&cell, 0x1153C01);
    EXPECT_EQ(cell, 0x1153C01u);
    EXPECT_EQ(setFirstError(nullptr, 1), nullptr);
}

}  // namespace
}  // namespace coreplayer
