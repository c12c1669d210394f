#pragma once
// Character properties of the text layout library: bidi class, mirroring and paired
// brackets, line-break, grapheme and word break classes, script and the space
// separator test. Each is a binary search over a packed range table generated from the
// Unicode character database by tools/unicode/write_unicode_tables.py; the enumerations
// below follow the order in which that script writes the values.

#include <array>
#include <cstdint>

namespace coreplayer {

enum BidiClass : uint8_t {
    kBidiL,
    kBidiR,
    kBidiAL,
    kBidiEN,
    kBidiES,
    kBidiET,
    kBidiAN,
    kBidiCS,
    kBidiNSM,
    kBidiBN,
    kBidiB,
    kBidiS,
    kBidiWS,
    kBidiON,
    kBidiLRE,
    kBidiLRO,
    kBidiRLE,
    kBidiRLO,
    kBidiPDF,
    kBidiLRI,
    kBidiRLI,
    kBidiFSI,
    kBidiPDI,
};

// Line-break classes. The pair algorithm's callbacks speak these numbers.
enum LineBreakClass : uint8_t {
    kLbOP,
    kLbCL,
    kLbCP,
    kLbQU,
    kLbGL,
    kLbNS,
    kLbEX,
    kLbSY,
    kLbIS,
    kLbPR,
    kLbPO,
    kLbNU,
    kLbID,
    kLbAL,
    kLbHL,
    kLbIN,
    kLbHY,
    kLbBB,
    kLbB2,
    kLbBA,
    kLbZW,
    kLbCM,
    kLbWJ,
    kLbH2,
    kLbH3,
    kLbJL,
    kLbCB,
    kLbJV,
    kLbJT,
    kLbRI,
    kLbEB,
    kLbEM,
    kLbZWJ,
    kLbAI,
    kLbBK,
    kLbCJ,
    kLbCR,
    kLbLF,
    kLbNL,
    kLbSA,
    kLbSG,
    kLbSP,
    kLbXX,
    // Opening punctuation of East Asian width F, W or H.
    kLbOPWide,
};

enum GraphemeBreakClass : uint8_t {
    kGcbOther,
    kGcbCR,
    kGcbLF,
    kGcbControl,
    kGcbExtend,
    kGcbZWJ,
    kGcbRegionalIndicator,
    kGcbPrepend,
    kGcbSpacingMark,
    kGcbL,
    kGcbV,
    kGcbT,
    kGcbLV,
    kGcbLVT,
};

enum WordBreakClass : uint8_t {
    kWbOther,
    kWbCR,
    kWbLF,
    kWbNewline,
    kWbExtend,
    kWbZWJ,
    kWbRegionalIndicator,
    kWbFormat,
    kWbKatakana,
    kWbHebrewLetter,
    kWbALetter,
    kWbSingleQuote,
    kWbDoubleQuote,
    kWbMidNumLet,
    kWbMidLetter,
    kWbMidNum,
    kWbNumeric,
    kWbExtendNumLet,
    kWbWSegSpace,
};

// Script codes used by the layout stages; common and inherited characters share 254.
constexpr uint32_t kScriptArabic = 1, kScriptCyrillic = 13, kScriptGreek = 20, kScriptHan = 24,
                   kScriptHebrew = 26, kScriptHiragana = 27, kScriptKanaMixed = 28, kScriptKatakana = 30,
                   kScriptLatin = 35, kScriptThai = 60, kScriptCommon = 254, kScriptInherited = kScriptCommon;

// The classes of the code points below U+0800 (Latin to Arabic and Thaana), which most
// text holds, are read from tables made at compile time where they are asked for; the
// others are searched for.
namespace unicodetables {
constexpr uint32_t kDirectCodes = 0x800;
using DirectValues = std::array<uint8_t, kDirectCodes>;
extern const DirectValues kBidiClasses, kLineBreakClasses, kGraphemeBreakClasses, kWordBreakClasses, kScripts;
BidiClass searchBidiClass(uint32_t code);
LineBreakClass searchLineBreakClass(uint32_t code);
GraphemeBreakClass searchGraphemeBreakClass(uint32_t code);
WordBreakClass searchWordBreakClass(uint32_t code);
uint32_t searchScript(uint32_t code);

// The value of `code` in `direct`, or `Search`'s answer beyond it.
template <auto Search>
inline auto valueOf(const DirectValues& direct, uint32_t code) {
    using Value = decltype(Search(code));
    return code < kDirectCodes ? static_cast<Value>(direct[code]) : Search(code);
}
}  // namespace unicodetables

inline BidiClass bidiClassOf(uint32_t code) {
    return unicodetables::valueOf<unicodetables::searchBidiClass>(unicodetables::kBidiClasses, code);
}
// The mirrored partner of a code point, or the code point itself.
uint32_t bidiMirrorOf(uint32_t code);
// 1 for an opening and 2 for a closing paired bracket (with its partner in *pair), else 0.
uint32_t bidiBracketOf(uint32_t code, uint32_t* pair);
inline LineBreakClass lineBreakClassOf(uint32_t code) {
    return unicodetables::valueOf<unicodetables::searchLineBreakClass>(unicodetables::kLineBreakClasses,
                                                                       code);
}
inline GraphemeBreakClass graphemeBreakClassOf(uint32_t code) {
    return unicodetables::valueOf<unicodetables::searchGraphemeBreakClass>(
        unicodetables::kGraphemeBreakClasses, code);
}
inline WordBreakClass wordBreakClassOf(uint32_t code) {
    return unicodetables::valueOf<unicodetables::searchWordBreakClass>(unicodetables::kWordBreakClasses,
                                                                       code);
}
inline uint32_t scriptOf(uint32_t code) {
    return unicodetables::valueOf<unicodetables::searchScript>(unicodetables::kScripts, code);
}
bool isSpaceSeparator(uint32_t code);

// Arabic joining types.
enum JoiningType : uint8_t {
    kJoiningNone,
    kJoiningDual,
    kJoiningTransparent,
    kJoiningCausing,
    kJoiningLeft,
    kJoiningRight,
};
JoiningType joiningTypeOf(uint32_t code);
bool isDefaultIgnorable(uint32_t code);
// The Indic category byte of U+0900-0DFF and U+1780-17FF (0 elsewhere): the category in
// bits 0-2 (0 other, 1 consonant, 2 halant, 3 independent vowel, 4 vowel sign, 5 nukta,
// 6 other sign), bit 3 for a split vowel, and in bits 4-7 the position of a sign (0 pre,
// 1 post, 2 above, 3 below base) or a consonant's reph, below-base and post-base forms.
uint32_t indicCategoryOf(uint32_t code);
// The two parts of a split vowel; false for other characters.
bool indicSplitVowel(uint32_t code, uint32_t parts[2]);
// 0 rotated, 1 upright, 2 transformed rotated, 3 transformed upright.
uint32_t verticalOrientationOf(uint32_t code);

}  // namespace coreplayer
