// The analysis and line-break stages against the Unicode character database's own test
// files (unicode-data): line breaks, grapheme clusters, words and bidi levels. Cases
// that rest on rules this engine does not implement (emoji sequences joined by ZWJ and
// Extended_Pictographic characters) are left out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/display/LayoutTestSupport.h"
#include "text/layout/BidiResolver.h"
#include "text/layout/GlyphBuffer.h"
#include "text/layout/LineBreaker.h"
#include "text/layout/TextAnalysis.h"
#include "text/layout/UnicodeProperties.h"

namespace coreplayer {
namespace {

// Turns the published test files into lists of code points with expected answers, runs the layout
// stages on them and counts the cases that differ. Text lines pass through a comment-stripping
// reader, then a parser for break marks or for bidi fields. Line breaks and bidi class sequences
// call the breaker and the resolver directly, while boundaries and character-level bidi go through
// an analysed glyph buffer. Mismatches are counted in full but printed only up to a limit, and
// minimum case counts stop an absent or over-filtered file from passing as a success.
const std::string kUnicodeOracleDir = "/usr/share/unicode/";

// A file that can't be opened records a failure without stopping the test and gives an empty list,
// so callers still need their own check on the number of cases.
std::vector<std::string> oracleLines(const std::string& name) {
    std::ifstream in(kUnicodeOracleDir + name);
    EXPECT_TRUE(in) << "missing " << name << " (unicode-data)";
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // With no '#' in the line, find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
    }
    return lines;
}

std::set<uint32_t> extendedPictographic() {
    std::set<uint32_t> out;
    for (const std::string& line : oracleLines("emoji/emoji-data.txt")) {
        if (line.find("Extended_Pictographic") == std::string::npos) continue;
        // The parse stops at the first character that is not a hex digit, so "231A..231B ; ..."
        // gives 0x231A. A line naming a single code point keeps b equal to a.
        uint32_t a = std::stoul(line, nullptr, 16), b = a;
        size_t dots = line.find("..");
        if (dots != std::string::npos && dots < line.find(';'))
            b = std::stoul(line.substr(dots + 2), nullptr, 16);
        for (uint32_t c = a; c <= b; ++c) out.insert(c);
    }
    return out;
}

// A segmentation case: code points and, for every position 0..n, whether the text may
// be divided there ("÷") or not ("×").
struct SegmentationCase {
    std::vector<uint32_t> codes;
    // Holds one entry more than codes: entry i is the mark before character i, and the last is the
    // mark at the end of the text.
    std::vector<bool> divides;
    std::string source;
};

std::vector<SegmentationCase> segmentationCases(const std::string& name) {
    // Built on the first call and kept, so the emoji file is read once for all the test files.
    static const std::set<uint32_t> pictographic = extendedPictographic();
    std::vector<SegmentationCase> cases;
    for (const std::string& line : oracleLines(name)) {
        SegmentationCase c;
        c.source = line;
        std::istringstream in(line);
        bool skip = false;
        for (std::string token; in >> token;) {
            // The marks are compared as UTF-8 bytes: C3 B7 is the division sign and C3 97 the
            // multiplication sign. Any other token is read as a hex code point.
            if (token == "\xC3\xB7")
                c.divides.push_back(true);
            else if (token == "\xC3\x97")
                c.divides.push_back(false);
            else {
                uint32_t code = std::stoul(token, nullptr, 16);
                // One such character rules out the whole case, since the rules for it can also
                // change the marks around its neighbours.
                skip |= code == 0x200D || pictographic.count(code);
                c.codes.push_back(code);
            }
        }
        if (!skip) cases.push_back(c);
    }
    return cases;
}

std::u16string toUtf16(const std::vector<uint32_t>& codes) {
    std::u16string text;
    for (uint32_t c : codes) {
        // Code points above the basic plane become a surrogate pair: 0x10400 leaves 0x400 after
        // the subtraction, which gives D801 and DC00.
        if (c >= 0x10000) {
            text += char16_t(0xD800 + ((c - 0x10000) >> 10));
            text += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            text += char16_t(c);
        }
    }
    return text;
}

// A glyph buffer of the given characters, analysed.
struct OracleBuffer {
    // The allocator and the error must stay declared before the buffer. Members are initialised in
    // declaration order, and creating the buffer uses the addresses of both. The destructor body
    // releases the buffer while the allocator still exists.
    CountingAllocator memory;
    TextEngineError error = 0;
    GlyphBuffer* buffer;
    explicit OracleBuffer(const std::vector<uint32_t>& codes, uint32_t level = 0)
        : buffer(textGlyphBuffer(&memory, &error, toUtf16(codes), level)) {
        analyzeText(buffer, 0, buffer->count);
    }
    ~OracleBuffer() { destroyGlyphBuffer(buffer); }
};

// Returns 1 whether or not it prints, so the caller's total stays exact after the first ten
// messages. The caller owns the counter, which makes the limit separate for each test or file.
int reportMismatch(int& shown, const std::string& what) {
    if (shown++ < 10) ADD_FAILURE() << what;
    return 1;
}

TEST(UnicodeAnalysisOracle, LineBreaksMatchTheTestFile) {
    auto cases = segmentationCases("auxiliary/LineBreakTest.txt");
    ASSERT_GT(cases.size(), 6000u);
    int failures = 0, shown = 0;
    for (const SegmentationCase& c : cases) {
        // One slot per position including the end of the text, to line up with the marks of the
        // case.
        std::vector<bool> breaks(c.codes.size() + 1, false);
        // The breaker asks for classes by position, so the code points are served directly and no
        // UTF-16 text or glyph buffer is involved. The second argument of the report is ignored:
        // only where a break falls is compared.
        findLineBreaks(
            0, int32_t(c.codes.size()),
            [&](int32_t position) { return uint32_t{lineBreakClassOf(c.codes[size_t(position)])}; },
            [&](int32_t position, uint32_t) { breaks[size_t(position)] = true; });
        std::vector<bool> expected(c.divides.begin(), c.divides.end());
        expected[0] = false;  // nothing is reported before the first character
        if (breaks != expected) failures += reportMismatch(shown, c.source);
    }
    EXPECT_EQ(failures, 0);
}

TEST(UnicodeAnalysisOracle, AtomAndWordBoundariesMatchTheTestFiles) {
    struct File {
        const char* name;
        uint32_t bit;
    };
    for (File file : {File{"auxiliary/GraphemeBreakTest.txt", kMapAtomBoundary},
                      File{"auxiliary/WordBreakTest.txt", kMapWordBoundary}}) {
        SCOPED_TRACE(file.name);
        auto cases = segmentationCases(file.name);
        // The limit is shared by both files, so it has to stay below the case count of the smaller
        // one.
        ASSERT_GT(cases.size(), 400u);
        int failures = 0, shown = 0;
        for (const SegmentationCase& c : cases) {
            OracleBuffer text(c.codes);
            std::vector<bool> found;
            // Runs up to and including count, because the map also carries the boundary at the end
            // of the text. The vectors can only be equal if the buffer counts a surrogate pair as
            // one character, as the test file does.
            for (int32_t i = 0; i <= text.buffer->count; ++i)
                found.push_back(text.buffer->map[i].word & file.bit);
            if (found != c.divides) failures += reportMismatch(shown, c.source);
        }
        EXPECT_EQ(failures, 0);
    }
}

// Characters standing for each bidi class in the class-only test file.
BidiClass bidiClassNamed(const std::string& name) {
    // The index of a name is cast straight to the enumeration, so this order must follow the
    // numeric values of BidiClass.
    static const char* const kNames[] = {"L",   "R",   "AL",  "EN",  "ES",  "ET",  "AN",  "CS",
                                         "NSM", "BN",  "B",   "S",   "WS",  "ON",  "LRE", "LRO",
                                         "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"};
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (name == kNames[i]) return static_cast<BidiClass>(i);
    ADD_FAILURE() << "unknown class " << name;
    // The failure is already recorded; a neutral class lets the remaining lines run.
    return kBidiON;
}

std::vector<std::string> splitOn(const std::string& s, char separator) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, separator)) out.push_back(part);
    return out;
}

// An "x" marks a character whose level is not to be checked. It becomes -1, so "x 0 1" gives -1,
// 0, 1 and the positions still match the characters.
std::vector<int> levelsOf(const std::string& field) {
    std::vector<int> levels;
    std::istringstream in(field);
    for (std::string token; in >> token;) levels.push_back(token == "x" ? -1 : std::stoi(token));
    return levels;
}

TEST(UnicodeAnalysisOracle, BidiLevelsOfClassSequencesMatchTheTestFile) {
    // Kept across lines: a "@Levels:" line sets the answer for all the data lines after it, until
    // the next one.
    std::vector<int> expected;
    int failures = 0, shown = 0, checked = 0;
    for (const std::string& line : oracleLines("BidiTest.txt")) {
        if (line.rfind("@Levels:", 0) == 0) {
            expected = levelsOf(line.substr(8));
            continue;
        }
        // Other directives carry nothing compared here. Reading line[0] is valid because blank
        // lines were dropped earlier.
        if (line[0] == '@') continue;
        auto fields = splitOn(line, ';');
        ASSERT_EQ(fields.size(), 2u) << line;
        std::vector<uint16_t> input;
        std::istringstream in(fields[0]);
        for (std::string name; in >> name;) input.push_back(bidiClassNamed(name));
        int32_t n = int32_t(input.size());
        unsigned directions = std::stoul(fields[1]);
        for (uint32_t bit = 0; bit < 3; ++bit) {
            // The shift binds tighter than the mask, so this tests a single bit. A field of 3 runs
            // the automatic and the left-to-right direction.
            if (!(directions & 1u << bit)) continue;
            // The resolver receives a writable pointer, so each direction starts from a fresh copy
            // of the classes.
            std::vector<uint16_t> classes = input;
            std::vector<uint8_t> levels(n);
            std::vector<int32_t> matches(n), sequence(n);
            BidiParagraph paragraph{
                n, classes.data(), nullptr, levels.data(), matches.data(), sequence.data()};
            // Bit 0 asks for the automatic level, bit 1 gives paragraph level 0 and bit 2 gives
            // level 1.
            resolveBidiParagraph(paragraph, bit == 0 ? kBidiAutomaticLevel : bit - 1);
            ++checked;
            for (int32_t i = 0; i < n; ++i) {
                if (expected[i] >= 0 && expected[i] != levels[i]) {
                    std::string got;
                    for (uint8_t level : levels) got += " " + std::to_string(level);
                    failures +=
                        reportMismatch(shown, line + " direction bit " + std::to_string(bit) + " got" + got);
                    // One wrong level settles the case, so a direction adds at most one failure.
                    break;
                }
            }
        }
    }
    EXPECT_GT(checked, 400000);
    EXPECT_EQ(failures, 0);
}

TEST(UnicodeAnalysisOracle, BidiLevelsOfTextMatchTheCharacterTestFile) {
    int failures = 0, shown = 0, checked = 0;
    for (const std::string& line : oracleLines("BidiCharacterTest.txt")) {
        auto fields = splitOn(line, ';');
        // Fields 0, 1 and 3 are used: code points, paragraph direction and levels.
        ASSERT_GE(fields.size(), 4u) << line;
        std::vector<uint32_t> codes;
        std::istringstream in(fields[0]);
        for (std::string token; in >> token;) codes.push_back(std::stoul(token, nullptr, 16));
        uint32_t direction = std::stoul(fields[1]);
        // Directions 0 and 1 are already paragraph levels; 2 stands for automatic and needs the
        // library's own constant.
        OracleBuffer text(codes, direction == 2 ? kAutomaticParagraphLevel : direction);
        std::vector<int> expected = levelsOf(fields[3]);
        ++checked;
        for (int32_t i = 0; i < text.buffer->count; ++i) {
            // The sign is tested before the cast, since -1 as an unsigned number would never equal
            // a level. Indexing both lists with i relies on one record per code point.
            if (expected[i] >= 0 && uint32_t(expected[i]) != text.buffer->records[i].bidiLevel()) {
                std::string got;
                for (int32_t k = 0; k < text.buffer->count; ++k)
                    got += " " + std::to_string(text.buffer->records[k].bidiLevel());
                failures += reportMismatch(shown, line + " got" + got);
                break;
            }
        }
    }
    EXPECT_GT(checked, 90000);
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace coreplayer
