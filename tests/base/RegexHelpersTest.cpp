#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text/RegexHelpers.h"
#include "base/text/VantorString.h"

namespace Zunder {
namespace {

std::vector<std::string> piecesOf(const RegexPieceList& list) {
    std::vector<std::string> pieces;
    for (int32_t i = 0; i < list.count; ++i)
        pieces.emplace_back(list.pieces[i]->data, size_t(list.pieces[i]->length));
    return pieces;
}

TEST(RegexHelpers, OptionLetters) {
    struct Case {
        const char* letters;
        bool valid;
        uint32_t bits;
    };
    for (auto [letters, valid, bits] : {Case{"", true, 0},
                                        {"i", true, 0x8},
                                        {"m", true, 0x401},
                                        {"s", true, 0x20},
                                        {"x", true, 0x80},
                                        {"is", true, 0x28},
                                        {"g", false, 0}}) {
        uint32_t got = 123;
        EXPECT_EQ(regexOptionBits(letters, got), valid) << letters;
        if (valid) {
            EXPECT_EQ(got, bits) << letters;
        }
    }
}

TEST(RegexHelpers, MatchCountsPairsAndCopiesCaptures) {
    RegexEngine engine;
    RegexMatch match;
    const char subject[] = "width=640 height=480";
    EXPECT_EQ(regexMatch(subject, 20, "%s=(\\d+)", "", engine, match, "height"), 2);
    RegexPiece piece;
    EXPECT_EQ(regexGetSubstring(subject, match, 1, piece, engine), 3);
    EXPECT_STREQ(piece.data, "480");
    EXPECT_EQ(regexGetSubstring(subject, match, 2, piece, engine), -1) << "no such capture";
    EXPECT_EQ(regexMatch(subject, 20, "depth", "", engine, match), 0);
    EXPECT_EQ(regexMatch(subject, 20, "(", "", engine, match), -1) << "does not compile";
    EXPECT_EQ(regexMatch(subject, 20, "w", "q", engine, match), -1) << "unknown option letter";
    EXPECT_EQ(regexMatch("", 0, "w", "", engine, match), 0);
    EXPECT_EQ(regexMatch(nullptr, 5, "w", "", engine, match), -1);
}

TEST(RegexHelpers, SplitAndReplace) {
    RegexPieceList pieces;
    EXPECT_EQ(regexSplit("a, b,c", 6, ",\\s*", "", pieces), 3);
    EXPECT_EQ(piecesOf(pieces), (std::vector<std::string>{"a", "b", "c"}));

    RegexPieceList empty;
    EXPECT_EQ(regexSplit("", 0, ",", "", empty), 1);

    RegexPiece out;
    EXPECT_EQ(regexReplace("one two  three", 14, " +", "", "_", 1, out), 2);
    EXPECT_EQ(std::string(out.data, size_t(out.length)), "one_two_three");
    EXPECT_EQ(regexReplace("abc", 3, "(", "", "_", 1, out), -1);
}

TEST(RegexHelpers, SplittingOnEmptyMatchesEnds) {
    RegexPieceList pieces;
    EXPECT_EQ(regexSplit("ab\xC3\xA9", 4, "x*", "", pieces), 3);
    EXPECT_EQ(piecesOf(pieces), (std::vector<std::string>{"a", "b", "\xC3\xA9"}))
        << "a character is never cut";
    RegexPiece out;
    EXPECT_EQ(regexReplace("abc", 3, "x*", "", "-", 1, out), 2);
    EXPECT_EQ(std::string(out.data, size_t(out.length)), "a-b-c");
}

TEST(RegexHelpers, EscapeMakesTextMatchItself) {
    VantorString escaped;
    const char text[] = "a.b*c_1 (x)\x01";
    EXPECT_EQ(regexEscape(text, int32_t(sizeof text - 1), &escaped), 1);
    EXPECT_STREQ(escaped.buffer(), "a\\.b\\*c_1\\ \\(x\\)\\x01");
    RegexEngine engine;
    RegexMatch match;
    EXPECT_EQ(regexMatch("prefix a.b*c_1 (x)\x01", 20, "%s", "", engine, match, escaped.buffer()), 1);
    EXPECT_EQ(regexMatch("prefix aXbbbc_1 x\x01", 18, "%s", "", engine, match, escaped.buffer()), 0)
        << "no character of the text acts as a pattern character";
    EXPECT_EQ(regexEscape(nullptr, 3, &escaped), -1);
}

}  // namespace
}  // namespace Zunder
