// The run-level code tables as written down: every table is a complete prefix code (no
// code word starts another, and the words fill the code space exactly), and every
// delta row is the difference of the lengths of its two neighbouring tables. A word or
// length copied wrongly breaks one of these.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "codecs/image/jpegxr/JxrCodeTables.h"

using namespace codecs::jpegxr;

namespace {

// An empty string when the words form a complete prefix code, else what is wrong.
std::string prefixCodeFault(const JxrCodeWord* words, int count) {
    uint64_t space = 0;  // in units of 2^-16
    for (int i = 0; i < count; ++i) {
        if (words[i].length == 0 || words[i].length > 16 || words[i].value >> words[i].length)
            return "word " + std::to_string(i) + " does not fit its length";
        space += uint64_t(1) << (16 - words[i].length);
        for (int j = 0; j < count; ++j) {
            if (i == j || words[j].length < words[i].length) continue;
            if (words[j].value >> (words[j].length - words[i].length) == words[i].value)
                return "word " + std::to_string(i) + " starts word " + std::to_string(j);
        }
    }
    return space == uint64_t(1) << 16 ? "" : "the words do not fill the code space";
}

template <int Tables, int Symbols>
void expectDeltaRowsAreLengthDifferences(const JxrCodeWord (&codes)[Tables][Symbols],
                                         const int8_t (&delta)[Tables - 1][Symbols]) {
    for (int r = 0; r + 1 < Tables; ++r)
        for (int s = 0; s < Symbols; ++s)
            EXPECT_EQ(delta[r][s], codes[r][s].length - codes[r + 1][s].length)
                << "row " << r << " symbol " << s;
}

}  // namespace

TEST(JxrCodeTables, EveryTableIsACompletePrefixCode) {
    EXPECT_EQ(prefixCodeFault(kJxrIndex4Code, 4), "");
    for (int t = 0; t < 4; ++t) EXPECT_EQ(prefixCodeFault(kJxrIndex6Codes[t], 6), "") << "index table " << t;
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(prefixCodeFault(kJxrFirstIndexCodes[t], 12), "") << "first-index table " << t;
}

TEST(JxrCodeTables, DeltaRowsAreTheLengthDifferencesOfNeighbouringTables) {
    expectDeltaRowsAreLengthDifferences(kJxrIndex6Codes, kJxrIndex6Delta);
    expectDeltaRowsAreLengthDifferences(kJxrFirstIndexCodes, kJxrFirstIndexDelta);
}
